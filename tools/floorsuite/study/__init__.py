"""floorstudy: studies of many floor variants, decks written per variant, chains run, one
table, and the study's report."""

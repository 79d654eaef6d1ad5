"""Studies of many floor variants: decks written per variant, chains run, one table."""

"""Readers of the suite's files, shared by every command: the record layouts (layout), the
programs' reports, wave0.txt and radfil.txt (reports), roomwave.txt (roomwave), the four
decks (decks) and floorrate's ratings (ratings)."""

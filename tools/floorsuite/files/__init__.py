"""Readers of the suite's files, shared by every command: the record layouts (layout), the
programs' reports, wave0.txt and radfil.txt (reports), roomwave.txt (roomwave), accwork0
(accwork), the four decks (decks), floorrate's ratings (ratings) and the programs' warnings
on standard error (diagnostics)."""

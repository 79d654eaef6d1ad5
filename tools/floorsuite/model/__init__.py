"""floormodel: a floor described in SI terms (a TOML model), the decks of every chain written
from it, the chains run and their answers gathered (docs/models.md)."""

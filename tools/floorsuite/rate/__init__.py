"""floorrate: maximum levels, single-number impact ratings and floor vibration values."""

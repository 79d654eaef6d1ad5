"""floorplot: pictures and overview pages of the reports of study working directories."""

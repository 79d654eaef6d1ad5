"""Pictures of the floor study reports."""

"""python3 -m floorsuite COMMAND [ARGUMENT ...]: runs one of the package's commands."""

import sys

from floorsuite.commands import main

sys.exit(main())

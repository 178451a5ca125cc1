#!/usr/bin/env bash
# RURERORO.LBR holds exactly the two tools modules.
set -euo pipefail
ar=$1 library=$2
members=$("$ar" t "$library" | sort | tr '\n' ' ')
[ "$members" = "INITAPP.GNT PARMREAD.GNT " ] ||
    { echo "$library holds: $members" >&2; exit 1; }

#!/bin/sh
# The shell-script way: look the tag's program up in the configuration file
# with grep and sed, then run it with cobcrun.
program=$(sed -n '/^\[OAK\]/,/^\[/p' ZIZERAZ.CFG | grep -i '^program=' | head -n 1 | sed 's/^program=//; s/\.GNT$//')
COB_LIBRARY_PATH=. exec cobcrun "$program" "$@"

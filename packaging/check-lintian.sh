#!/usr/bin/env bash
# Runs lintian over the Debian package in OUT: no error may be reported.
# Ends with 77 (skipped) where lintian is not installed.
#   bash packaging/check-lintian.sh OUT
set -euo pipefail
out=$1
if ! command -v lintian >/dev/null; then
    echo "lintian is not installed: not run"
    exit 77
fi
lintian --fail-on error --tag-display-limit 0 "$out"/*.deb

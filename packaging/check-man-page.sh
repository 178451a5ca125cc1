#!/usr/bin/env bash
# Renders the built man pages in DIR as Debian's checks do and fails on any
# warning of groff or man; checks that launcher-b's page is launcher-a's.
#   bash packaging/check-man-page.sh DIR
set -euo pipefail
dir=$1
status=0
for page in launcher-a.1.gz launcher-b.1.gz; do
    warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
        man --warnings -E UTF-8 -l -Tutf8 -Z "$dir/$page" 2>&1 >/dev/null)
    if [ -n "$warnings" ]; then
        echo "$page: $warnings" >&2
        status=1
    fi
done
warnings=$(groff -ww -z -man -Tutf8 "$dir/launcher-a.1" 2>&1)
[ -z "$warnings" ] || { echo "groff: $warnings" >&2; status=1; }

text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$dir/launcher-b.1.gz" 2>/dev/null)
for heading in NAME SYNOPSIS OPTIONS "THE RUN-TIME AND THE TOOLS LIBRARY" "CONFIGURATION FILE" \
    FALLBACK "EXIT STATUS" ENVIRONMENT FILES; do
    grep -qx "$heading" <<<"$text" || { echo "no section $heading" >&2; status=1; }
done
for word in "launcher-b [/+T]" COB_LIBRARY_PATH TMPDIR /usr/lib/launcher/RURERORO.LBR; do
    grep -qF -- "$word" <<<"$text" || { echo "the page does not mention $word" >&2; status=1; }
done
[ "$status" -eq 0 ] && echo "launcher-a(1) and launcher-b(1): rendered without warnings"
exit $status

#!/usr/bin/env bash
# The run-time's rooms include downward only: search/ finds paths and never
# loads, loading/ takes resolved paths and knows nothing of search or COBOL,
# cobol/ is libcob itself, files/ is what every room asks of a file; the
# coordinator at the top (programs, program_search, cobol_calls,
# service_table) uses them all, and no room includes it.
#   check-rooms.sh [RUNTIME_POSIX_DIR]
set -euo pipefail
cd "${1:-$(dirname "$0")}"
coordinator='runtime/posix/(programs|program_search)\.h'
status=0
refuse() {  # ROOM PATTERN WHY
    local found
    found=$(grep -HnE "#include \"$2\"" "$1"/*.h "$1"/*.cpp || true)
    if [ -n "$found" ]; then
        echo "$1/ $3:" >&2
        echo "$found" >&2
        status=1
    fi
}
for room in search loading cobol files; do
    refuse "$room" "$coordinator" "includes the coordinator"
done
refuse search 'runtime/posix/(loading|cobol)/[^"]*' "includes loading or COBOL"
refuse loading 'runtime/posix/(search|cobol)/[^"]*' "includes search or COBOL"
refuse cobol 'runtime/posix/(search|loading)/[^"]*' "includes search or loading"
refuse files 'runtime/posix/(search|loading|cobol)/[^"]*' "includes a room above it"
# The parts every room shares include no room either.
for shared in run_state.h trace.h messages.h notes.h words.h signal_hold.h line_writer.h escape.h room.h; do
    found=$(grep -HnE '#include "runtime/posix/(search|loading|cobol)/' "$shared" || true)
    [ -z "$found" ] && continue
    echo "$shared, shared by every room, includes a room:" >&2
    echo "$found" >&2
    status=1
done
[ $status -eq 0 ] && echo "rooms include downward only: ok"
exit $status

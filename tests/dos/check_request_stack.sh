#!/usr/bin/env bash
# Checks that the run-time's stack guard leaves room for its deepest request:
# compiles the run-time's sources as the DOS build does, with GCC's call
# graph and frame sizes (-fcallgraph-info=su), and finds the deepest path
# from serve_request, a nested call (call_module) ending a path, each
# assembly routine counted at 32 bytes. That and 64 bytes for the entry's
# pushes and DOS's must fit in kRequestRoom (runtime/dos/coblib_main.cpp).
# Calls through a pointer are not in the graph: the archive reader's reads
# of a library file, about 200 bytes below the reader, less than what its
# deepest direct path takes.
#   check_request_stack.sh SOURCE_DIR DOS_FLAGS...
set -euo pipefail
source=$1
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$source"
for file in runtime/dos/*.cpp runtime/archive.cpp runtime/file_name.cpp \
            platform/dos/dos.cpp platform/dos/support.cpp platform/dos/environment.cpp \
            platform/dos/search.cpp; do
    g++ "$@" -fcallgraph-info=su -c "$file" -o "$work/$(echo "$file" | tr / _).o"
done
deepest=$(cat "$work"/*.ci | awk '
    # Functions by their symbol (what follows the last ":" of a title).
    function symbol(title) { sub(/.*:/, "", title); return title }
    /^node:/ {
        match($0, /title: "[^"]*"/); name = symbol(substr($0, RSTART + 8, RLENGTH - 9))
        if (match($0, /\\n[0-9]+ bytes/)) size[name] = substr($0, RSTART + 2, RLENGTH - 8) + 0
        else if (!(name in size)) size[name] = -1
    }
    /^edge:/ {
        match($0, /sourcename: "[^"]*"/); from = symbol(substr($0, RSTART + 13, RLENGTH - 14))
        match($0, /targetname: "[^"]*"/); to = symbol(substr($0, RSTART + 13, RLENGTH - 14))
        if (!((from, to) in seen)) { seen[from, to] = 1; callees[from] = callees[from] " " to }
    }
    function depth(name,    own, best, n, list, i, d) {
        if (name == "call_module") return 0
        if (name in memo) return memo[name]
        if (name in busy) return 0
        busy[name] = 1
        own = size[name] > 0 ? size[name] : 32
        best = 0
        n = split(callees[name], list, " ")
        for (i = 1; i <= n; ++i) { d = depth(list[i]); if (d > best) best = d }
        delete busy[name]
        return memo[name] = own + best
    }
    END { print depth("serve_request") }')
room=$(grep -oE 'kRequestRoom = [0-9]+' runtime/dos/coblib_main.cpp | grep -oE '[0-9]+')
echo "deepest request: $deepest bytes, room: $room"
if [ $((deepest + 64)) -gt "$room" ]; then
    echo "kRequestRoom ($room) does not hold the deepest request ($deepest bytes) and 64 more" >&2
    exit 1
fi

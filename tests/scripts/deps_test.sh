#!/usr/bin/env bash
# scripts/deps.sh against a package manager whose lock another install holds:
# apt-get here fails at once, as the real one does, unless it is told to wait.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
stubs=$(mktemp -d)
trap 'rm -rf "$stubs"' EXIT

cat >"$stubs/dpkg-query" <<'STUB'
#!/bin/sh
exit 1
STUB
cat >"$stubs/id" <<'STUB'
#!/bin/sh
echo 0
STUB
cat >"$stubs/apt-get" <<'STUB'
#!/bin/sh
echo "$*" >>"$APT_LOG"
for word in "$@"; do
    case $word in DPkg::Lock::Timeout=[1-9]*) exit 0 ;; esac
done
echo "E: Could not get lock /var/lib/dpkg/lock-frontend" >&2
exit 100
STUB
chmod +x "$stubs"/*

export APT_LOG=$stubs/apt.log
status=0
PATH=$stubs:$PATH bash -c ". '$here/../../scripts/deps.sh' && need_packages cmake dosbox" \
    2>"$stubs/err" || status=$?
if [ "$status" -ne 0 ]; then
    echo "need_packages failed ($status) while the lock was held:" >&2
    cat "$stubs/err" "$APT_LOG" >&2
    exit 1
fi
if ! grep -q 'install -y -qq cmake dosbox' "$APT_LOG"; then
    echo "apt-get was not asked to install the missing packages:" >&2
    cat "$APT_LOG" >&2
    exit 1
fi

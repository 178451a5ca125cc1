#!/usr/bin/env bash
# Checks the Debian package in OUT: its control fields, its file list, and a
# run of its launchers, unpacked, in application folders that hold only a
# configuration file and the program MODULE (a fixture whose entry SEVEN says
# "SEVEN ran" and gives back 7).
#   bash packaging/check-package.sh OUT VERSION MODULE
set -euo pipefail
out=$1 version=$2 module=$3
source=$(cd "$(dirname "$0")/.." && pwd)
debs=("$out"/*.deb)
[ ${#debs[@]} -eq 1 ] || { echo "expected one package in $out, found ${debs[*]}" >&2; exit 1; }
deb=${debs[0]}
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = launcher ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version), not $version"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Description)" ] || fail "no Description"
# The launchers and COBLIB.DLE need only libc; libcob comes with a COBOL module.
[[ "$(field Depends)" =~ ^libc6\ \(\>=\ [0-9.]+\)$ ]] || fail "Depends: $(field Depends)"
[ "$(field Recommends)" = "libcob4 (>= 3.1) | libcob5, gnucobol3 | gnucobol4 | gnucobol" ] ||
    fail "Recommends: $(field Recommends)"

# Path (and link target) of each entry, owners checked on the way.
listing=$(dpkg-deb -c "$deb")
owners=$(awk '{print $2}' <<<"$listing" | sort -u)
[ "$owners" = root/root ] || fail "owners: $owners"
paths=$(awk '{ $1 = $2 = $3 = $4 = $5 = ""; sub(/^ +/, ""); print }' <<<"$listing")
for entry in \
    ./usr/bin/launcher-a ./usr/bin/launcher-b ./usr/bin/COBLIB.DLE \
    ./usr/lib/launcher/RURERORO.LBR \
    ./usr/share/launcher/dos/LAUNCHA.EXE ./usr/share/launcher/dos/LAUNCHB.EXE \
    ./usr/share/launcher/dos/COBLIB.DLE ./usr/share/launcher/dos/RURERORO.LBR \
    ./usr/share/launcher/dos/LBR.EXE \
    ./usr/share/launcher/dos/samples/zizeraz/ZIZERAZ.CFG \
    ./usr/share/launcher/dos/samples/larkspur/LAUNCHB.EXE \
    ./usr/share/man/man1/launcher-a.1.gz \
    "./usr/share/man/man1/launcher-b.1.gz -> launcher-a.1.gz" \
    ./usr/share/doc/launcher/copyright ./usr/share/doc/launcher/changelog.gz \
    ./usr/share/doc/launcher/README.md ./usr/share/lintian/overrides/launcher \
    ./usr/share/doc/launcher/examples/zizeraz/ZIZERAZ.CFG \
    ./usr/share/doc/launcher/examples/zizeraz/OAKMAIN.GNT.cob \
    ./usr/share/doc/launcher/examples/larkspur/LARKMAIN.GNT.cob; do
    grep -qxF -- "$entry" <<<"$paths" || fail "missing $entry"
done
unexpected=$(grep -v -e '^\./$' -e '^\./usr/' <<<"$paths" || true)
[ -z "$unexpected" ] || fail "outside /usr: $unexpected"
in_bin=$(grep '^\./usr/bin/.' <<<"$paths" | sort | tr '\n' ' ')
[ "$in_bin" = "./usr/bin/COBLIB.DLE ./usr/bin/launcher-a ./usr/bin/launcher-b " ] ||
    fail "in /usr/bin: $in_bin"
helpers=$(grep -E '/(RUNCASE\.EXE|EXITCODE\.GNT|BADOP\.GNT)$' <<<"$paths" || true)
[ -z "$helpers" ] || fail "test helpers packaged: $helpers"

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root/unpacked"
# Nothing built for this machine under /usr/share: the package stays free of libcob.
elf=$(find "$root/unpacked/usr/share" -type f -exec file {} + | grep ELF || true)
[ -z "$elf" ] || fail "ELF files under /usr/share: $elf"

# The copyright file in Debian's machine-readable format, its licence the
# text of LICENSE, and README naming the same licence.
copyright=$root/unpacked/usr/share/doc/launcher/copyright
licence=$(sed -n 's/^License: //p' "$copyright" | sort -u)
head -1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "copyright: not in the machine-readable format"
grep -qx 'Files: \*' "$copyright" || fail "copyright: no Files: * paragraph"
[ "$licence" = Apache-2.0 ] || fail "copyright: License: $licence"
grep -qF "/usr/share/common-licenses/$licence" "$copyright" || fail "copyright: no pointer to the licence's text"
if [ -f "/usr/share/common-licenses/$licence" ]; then
    cmp -s "$source/LICENSE" "/usr/share/common-licenses/$licence" ||
        fail "LICENSE is not the text of /usr/share/common-licenses/$licence"
fi
grep -qx "SPDX-License-Identifier: $licence" "$root/unpacked/usr/share/doc/launcher/README.md" ||
    fail "README does not name the licence $licence"

# The manual, every page of it, with its links holding where it is installed.
doc=$root/unpacked/usr/share/doc/launcher
pages=$(cd "$source/docs" && ls ./*.md)
packaged=$(cd "$doc/docs" && ls ./*.md)
[ "$pages" = "$packaged" ] || fail "docs packaged: $packaged, not $pages"
bash "$source/scripts/check-doc-links.sh" "$doc/README.md" "$doc"/docs/*.md ||
    fail "dead links in the installed manual"

run_in_app() {
    local launcher=$1 tag=$2 app=$root/app-$1
    mkdir "$app"
    printf '[%s]\nprogram=SEVEN\n' "$tag" >"$app/ZIZERAZ.CFG"
    cp "$module" "$app/SEVEN.GNT"
    local status=0 output
    output=$(cd "$app" && env -i PATH="$root/unpacked/usr/bin" "$launcher" 2>&1) || status=$?
    [ "$output" = "SEVEN ran" ] && [ "$status" -eq 7 ] ||
        fail "$launcher from the package in a folder of ZIZERAZ.CFG and SEVEN.GNT: status $status, output: $output"
    local left
    left=$(ls "$app" | tr '\n' ' ')
    [ "$left" = "SEVEN.GNT ZIZERAZ.CFG " ] || fail "$launcher left the folder holding: $left"
}
run_in_app launcher-a OAK
run_in_app launcher-b LARKSPUR

[ "$failures" -eq 0 ] || exit 1
echo "$(basename "$deb"): fields, $(wc -l <<<"$paths") entries and the unpacked launchers: ok"

#!/usr/bin/env bash
# Runs the COBOL end-to-end cases and the samples on each GnuCOBOL beside
# the host's, against the launchers, COBLIB.DLE and tools library of the
# host's build folder BUILD: the cases are built with that GnuCOBOL's cobc
# and compared with its own cobcrun, run in the same place.
#   3.2        in a Debian 13 (trixie) chroot made afresh by debootstrap, where
#              the project is also built with its g++ and warnings as errors;
#   4.0-early  Debian's gnucobol4, libcob5 and libcob5-dev unpacked, not
#              installed (gnucobol4 breaks gnucobol3), cobc pointed at them.
# As root (debootstrap, chroot, mounts). Nothing is kept: each run starts anew.
#   bash scripts/libcob-versions.sh BUILD [3.2] [4.0]
set -euo pipefail
source=$(cd "$(dirname "$0")/.." && pwd)
binaries=$(cd "${1:?usage: libcob-versions.sh BUILD [3.2] [4.0]}" && pwd)
shift
versions=("$@")
[ ${#versions[@]} -gt 0 ] || versions=(3.2 4.0)
jobs=$(nproc)

. "$source/scripts/deps.sh"
need_packages "${VERSIONS_PACKAGES[@]}"

work=$(mktemp -d /var/tmp/libcob-versions.XXXXXX)
mounts=()
cleanup() {
    local i
    for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do umount -l "${mounts[i]}" 2>/dev/null || true; done
    # Never into a mount left behind.
    rm -rf --one-file-system "$work"
}
trap cleanup EXIT

# The Debian mirror apt already uses, from its sources.
debian_mirror() {
    apt-get indextargets --format '$(REPO_URI) $(ORIGIN) $(RELEASE)' 2>/dev/null |
        awk '$2 == "Debian" && $3 !~ /-/ { print $1; exit }'
}

# What the cases on libcob are: the COBOL end-to-end cases, the samples.
run_cases() {
    local build=$1
    shift
    # Less those that install the build folder itself: its binaries are not the ones under test.
    "$@" ctest --test-dir "$build" -L e2e -E '^RuntimeInstall[.]' -j "$jobs" --output-on-failure
    "$@" ctest --test-dir "$build" -R '^sample_.*_runs$' -j "$jobs" --output-on-failure
}

case_targets=(e2e_tests fault_tests many_launches_tests sample_zizeraz sample_larkspur sample_orders)

# The files of BUILD that are under test, laid out as in BUILD, into FOLDER.
copy_binaries() {
    local folder=$1 file
    for file in bin/COBLIB.DLE bin/launcher-a bin/launcher-b lib/launcher/RURERORO.LBR \
                tools/modules/INITAPP.GNT tools/modules/PARMREAD.GNT; do
        install -D -m 755 "$binaries/$file" "$folder/$file"
    done
}

on_trixie() {
    local root=$work/trixie mirror
    mirror=$(debian_mirror)
    [ -n "$mirror" ] || { apt-get update -qq; mirror=$(debian_mirror); }
    [ -n "$mirror" ] || { echo "libcob-versions: no Debian mirror in apt's sources" >&2; return 1; }
    echo "== GnuCOBOL 3.2: Debian 13 chroot"
    debootstrap --variant=minbase trixie "$root" "$mirror" >"$work/debootstrap.log" 2>&1 ||
        { tail -20 "$work/debootstrap.log" >&2; return 1; }
    cp /etc/resolv.conf "$root/etc/resolv.conf"
    # A mount of its own, so that the cases' mount namespaces can change how it propagates.
    mount --bind "$root" "$root" && mounts+=("$root")
    mount -t proc proc "$root/proc" && mounts+=("$root/proc")
    mount --bind /dev "$root/dev" && mounts+=("$root/dev")
    chroot "$root" sh -c 'apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq -o Dpkg::Use-Pty=0 \
        --no-install-recommends gnucobol3 libcob4-dev cmake make g++ libgtest-dev file >/dev/null' ||
        return 1
    chroot "$root" cobc --version | head -1
    chroot "$root" g++ --version | head -1
    # The sources as they are, without their build folders.
    mkdir -p "$root/src"
    tar -C "$source" --exclude=./build --exclude=./.git -cf - . | tar -C "$root/src" -xf -
    copy_binaries "$root/binaries"
    chroot "$root" cmake -S /src -B /build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWERROR=ON \
        -DRUNTIME_UNDER_TEST=/binaries >/dev/null
    chroot "$root" cmake --build /build -j "$jobs" >"$work/trixie-build.log" 2>&1 ||
        { grep -E -B2 -A8 'error|warning' "$work/trixie-build.log" | head -80 >&2; return 1; }
    echo "built with warnings as errors"
    run_cases /build chroot "$root"
}

on_four() {
    local dir=$work/gnucobol4 root lib
    root=$dir/root
    echo "== GnuCOBOL 4.0-early: unpacked"
    mkdir -p "$dir/debs" "$root" "$dir/bin"
    (cd "$dir/debs" && apt-get download -qq gnucobol4 libcob5 libcob5-dev 2>/dev/null) ||
        (cd "$dir/debs" && apt-get update -qq && apt-get download -qq gnucobol4 libcob5 libcob5-dev 2>/dev/null)
    local deb
    for deb in "$dir"/debs/*.deb; do dpkg -x "$deb" "$root"; done
    lib=$(dirname "$(find "$root" -name libcob.so.5 | head -1)")
    # cobc and cobcrun find their libcob through the loader's path; the
    # modules cobc builds, through their own rpath.
    local tool
    for tool in cobc cobcrun; do
        printf '#!/bin/sh\nLD_LIBRARY_PATH=%s exec %s "$@"\n' "$lib" "$root/usr/bin/$tool" >"$dir/bin/$tool"
        chmod 755 "$dir/bin/$tool"
    done
    export COB_CONFIG_DIR=$root/etc/gnucobol COB_COPY_DIR=$root/usr/share/gnucobol/copy
    export COB_CFLAGS="-I$root/usr/include -pipe -Wno-unused -fsigned-char -Wno-pointer-sign"
    export COB_LIBS="-L$lib -lcob" COB_LDFLAGS="-Wl,-rpath,$lib"
    "$dir/bin/cobc" --version | head -1
    copy_binaries "$dir/binaries"
    cmake -S "$source" -B "$dir/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCOBC="$dir/bin/cobc" \
        -DCOBCRUN="$dir/bin/cobcrun" -DRUNTIME_UNDER_TEST="$dir/binaries" >/dev/null
    # Only what the cases need: the whole project is built by the chroot's g++.
    cmake --build "$dir/build" -j "$jobs" --target "${case_targets[@]}" >"$work/four-build.log" 2>&1 ||
        { grep -E -B2 -A8 'error' "$work/four-build.log" | head -80 >&2; return 1; }
    run_cases "$dir/build"
}

status=0
for version in "${versions[@]}"; do
    case $version in
        3.2) on_trixie || status=1 ;;
        4.0) on_four || status=1 ;;
        *) echo "libcob-versions: no such version: $version" >&2; status=1 ;;
    esac
done
exit $status

#!/usr/bin/env bash
# Compiles the launcher's platform-free files and the platform-free run-time
# code for a 16-bit x86 freestanding target, as the DOS build does; the
# platforms' mains in launcher/posix/ and launcher/dos/ are built by their own builds.
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for source in launcher/*.cpp runtime/*.cpp; do
    g++ -std=c++20 -Wall -Wextra -Werror -I. \
        -m16 -march=i386 -Os -ffreestanding -fno-exceptions -fno-rtti -fno-pic -nostdlib \
        -c "$source" -o "$out/$(basename "$source").o"
done
for header in runtime/*.h launcher/*.h; do
    echo "#include \"$header\"" | g++ -std=c++20 -Wall -Wextra -Werror -I. \
        -m16 -march=i386 -ffreestanding -fno-exceptions -fno-rtti -fno-pic -nostdlib \
        -x c++ -c - -o "$out/header.o"
done
echo "16-bit freestanding compile: ok"

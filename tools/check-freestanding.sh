#!/usr/bin/env bash
# The configuration reader builds for a 16-bit freestanding target, so the DOS
# tools can use it unchanged.
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
g++ -std=c++20 -Wall -Wextra -Werror -I. \
    -m16 -march=i386 -Os -ffreestanding -fno-exceptions -fno-rtti -fno-pic -nostdlib \
    -c tools/config.cpp -o "$out/config.o"

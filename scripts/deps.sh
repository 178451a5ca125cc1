# Sourced by the project's scripts: installs the Debian packages they need.
# As root it runs apt-get; otherwise it prints the one line to run and stops.

need_packages() {
    local missing=()
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
            missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "Missing packages. Install them with:" >&2
        echo "  sudo apt-get install -y ${missing[*]}" >&2
        exit 1
    fi
    echo "Installing ${missing[*]} ..." >&2
    export DEBIAN_FRONTEND=noninteractive
    # Another install may be going on: wait for it rather than fail at once.
    local wait=(-o "DPkg::Lock::Timeout=600")
    apt-get "${wait[@]}" install -y -qq "${missing[@]}" >/dev/null ||
        { apt-get "${wait[@]}" update -qq &&
          apt-get "${wait[@]}" install -y -qq "${missing[@]}" >/dev/null; }
}

BUILD_PACKAGES=(cmake make g++ libgtest-dev libc6-dev-i386)
# cobc for the sample programs, libcob for COBOL modules at run time.
BUILD_PACKAGES+=(gnucobol3 libcob4-dev)
# DOSBox runs the DOS build's tests.
BUILD_PACKAGES+=(dosbox)
# The man page check (man, groff) and the Debian package's (dpkg-shlibdeps, file).
BUILD_PACKAGES+=(man-db groff-base dpkg-dev file)
# valgrind's memcheck for scripts/valgrind.sh.
VALGRIND_PACKAGES=(valgrind)
# clang and its libFuzzer for scripts/fuzz.sh.
FUZZ_PACKAGES=(clang libclang-rt-14-dev)
# scripts/libcob-versions.sh: a Debian 13 chroot, and packages unpacked.
VERSIONS_PACKAGES=(debootstrap dpkg-dev)
# clang-tidy and clang-format for scripts/lint.sh.
LINT_PACKAGES=(clang-tidy clang-format)
# What CI adds: clang for its second compiler, lintian for the package test
# (skipped where lintian is missing), and the lint's tools.
CI_PACKAGES=(clang lintian "${LINT_PACKAGES[@]}")

#!/usr/bin/env bash
# Sets up the machine: installs with apt-get the Debian packages a job needs
# that are missing (without recommended packages, through sudo when not run
# as root, adding the i386 architecture for 32-bit Wine), and nothing else.
# Idempotent: with everything there it only says so. The other scripts run
# it first, so each of them works on a fresh Debian machine.
#
#   bash scripts/setup_machine.sh [JOB...]
#
#   build         the cross compilers, CMake, GoogleTest, Wine, Xvfb and
#                 ghostscript: what the builds, the tests, the demo, the
#                 benchmark and printing need
#   fuzz          clang-16 with its libFuzzer and sanitizer runtimes, for the
#                 native fuzz build
#   coverage      gcovr, for scripts/coverage.sh
#   screenshots   Wine's fonts, for scripts/screenshots.sh
#
# Without a job: build and fuzz, what scripts/test.sh needs.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
rv_answer_help "$@"

# Each package as "package:file", the file telling whether it is installed.
build_packages=(
    "g++-mingw-w64-i686:/usr/bin/i686-w64-mingw32-g++-posix"
    "g++-mingw-w64-x86-64-posix:/usr/bin/x86_64-w64-mingw32-g++-posix"
    "cmake:/usr/bin/cmake"
    "make:/usr/bin/make"
    "googletest:/usr/src/googletest/CMakeLists.txt"
    "wine:/usr/bin/wine"
    "wine32:i386:/usr/lib/wine/wine"
    "wine64:/usr/lib/wine/wine64"
    "xvfb:/usr/bin/Xvfb"
    "ghostscript:/usr/bin/gs"
)
fuzz_packages=(
    "cmake:/usr/bin/cmake"
    "make:/usr/bin/make"
    "clang-16:/usr/bin/clang++-16"
    "libclang-rt-16-dev:/usr/lib/llvm-16/lib/clang/16/lib/linux/libclang_rt.fuzzer-$(uname -m).a"
)
coverage_packages=("gcovr:/usr/bin/gcovr")
# The window frames draw their close boxes with Marlett, which shows as the
# letter "r" without it.
screenshots_packages=("fonts-wine:/usr/share/wine/fonts/marlett.ttf")

[ "$#" -gt 0 ] || set -- build fuzz
wanted=()
for job in "$@"; do
    case "$job" in
        build) wanted+=("${build_packages[@]}") ;;
        fuzz) wanted+=("${fuzz_packages[@]}") ;;
        coverage) wanted+=("${coverage_packages[@]}") ;;
        screenshots) wanted+=("${screenshots_packages[@]}") ;;
        *) echo "setup_machine.sh: unknown job '$job' (build, fuzz, coverage, screenshots)" >&2; exit 2 ;;
    esac
done

missing=()
for entry in "${wanted[@]}"; do
    file="${entry##*:}"
    package="${entry%:*}"
    [ -e "$file" ] || [[ " ${missing[*]} " == *" $package "* ]] || missing+=("$package")
done
if [ "${#missing[@]}" -eq 0 ]; then
    say "the packages needed are installed"
    exit 0
fi

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
if [[ " ${missing[*]} " == *":i386 "* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    say "adding the i386 architecture for 32-bit Wine"
    $sudo dpkg --add-architecture i386
fi
say "installing: ${missing[*]}"
# Wait for the package lock rather than fail while another install runs
# (as it does on a machine that has just started).
# No recommended packages: none is needed. Checked with a fresh prefix and
# every test passing while the files of all of them (the recommends of
# libwine:i386, fonts-wine, fonts-liberation, even every font) were hidden.
apt=(apt-get -o DPkg::Lock::Timeout=600)
$sudo "${apt[@]}" update -qq
DEBIAN_FRONTEND=noninteractive $sudo "${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}" >/dev/null

# Shared by the scripts: installs what the build needs (idempotently),
# configures and builds, and provides the Wine environment the programs run in.
# Source it; do not run it.

set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# The 32-bit build, the first one, and the 64-bit build beside it.
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
BUILD64_DIR="${BUILD64_DIR:-${BUILD_DIR}64}"
# Which builds a script makes and runs: "32 64" (the default), "32" or "64".
RV_ARCH="${RV_ARCH:-32 64}"

say() { printf '==> %s\n' "$*"; }

# A script whose first argument is --help or -h prints its opening comment
# and ends, before anything is installed, built or started.
rv_answer_help() {
    case "${1:-}" in
        --help|-h) ;;
        *) return 0 ;;
    esac
    awk 'NR > 1 && !/^#/ { exit } NR > 1 { sub(/^# ?/, ""); print }' "${BASH_SOURCE[1]}"
    exit 0
}

# Installs the Debian packages named as "package:file" that are missing,
# telling by a file each brings whether it is there. Idempotent.
rv_install() {
    local missing=() entry package file
    for entry in "$@"; do
        file="${entry##*:}"
        package="${entry%:*}"
        [ -e "$file" ] || missing+=("$package")
    done
    if [ "${#missing[@]}" -eq 0 ]; then
        say "the packages needed are installed"
        return
    fi
    local sudo=""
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
    local apt=(apt-get -o DPkg::Lock::Timeout=600)
    $sudo "${apt[@]}" update -qq
    DEBIAN_FRONTEND=noninteractive $sudo "${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# The packages the build and the tests need. A script that needs more names
# them as arguments, in the same "package:file" form.
rv_install_packages() {
    rv_install \
        "g++-mingw-w64-i686:/usr/bin/i686-w64-mingw32-g++-posix" \
        "g++-mingw-w64-x86-64-posix:/usr/bin/x86_64-w64-mingw32-g++-posix" \
        "cmake:/usr/bin/cmake" \
        "make:/usr/bin/make" \
        "googletest:/usr/src/googletest/CMakeLists.txt" \
        "wine:/usr/bin/wine" \
        "wine32:i386:/usr/lib/wine/wine" \
        "wine64:/usr/lib/wine/wine64" \
        "xvfb:/usr/bin/Xvfb" \
        "ghostscript:/usr/bin/gs" \
        "$@"
}

# What the native fuzz build needs: clang-16 and its libFuzzer and
# sanitizer runtimes.
rv_install_fuzz_packages() {
    rv_install \
        "cmake:/usr/bin/cmake" \
        "make:/usr/bin/make" \
        "clang-16:/usr/bin/clang++-16" \
        "libclang-rt-16-dev:/usr/lib/llvm-16/lib/clang/16/lib/linux/libclang_rt.fuzzer-$(uname -m).a"
}

# The build folder of an architecture ("32" or "64").
rv_build_dir() {
    case "$1" in
        32) echo "$BUILD_DIR" ;;
        64) echo "$BUILD64_DIR" ;;
        *) echo "unknown architecture '$1' (RV_ARCH takes 32 and 64)" >&2; return 1 ;;
    esac
}

# What a build prints as it goes: make's progress lines ("[ 42%] Building
# ...") and every message of the compiler; on a terminal the progress is one
# line rewritten in place.
rv_build_progress() {
    if [ -t 1 ]; then
        awk '/^\[ *[0-9]+%\]/ { printf "\r\033[K%s", substr($0, 1, 100); fflush(); next }
             { print } END { printf "\r\033[K" }'
    else
        grep --line-buffered -E '^\[ *[0-9]+%\] (Built target|Linking)' || true
    fi
}

# Configures and builds one architecture; arguments after it go to cmake's
# configuration. RV_TARGETS, when set, names the targets to build (default:
# all of them). Each build is told where the other one is, for the tests
# that take a project from one to the other.
rv_build_arch() {
    local arch="$1" dir other
    shift
    dir="$(rv_build_dir "$arch")"
    if [ "$arch" = 32 ]; then other="$BUILD64_DIR"; else other="$BUILD_DIR"; fi
    say "configuring the $arch-bit build in $dir"
    # The preset of CMakePresets.json, in the folder BUILD_DIR/BUILD64_DIR say.
    (cd "$ROOT" && cmake --preset "win$arch" -B "$dir" -DRV_OTHER_BUILD_DIR="$other" "$@" >/dev/null)
    local targets=()
    [ -z "${RV_TARGETS:-}" ] || targets=(--target $RV_TARGETS)
    say "building the $arch-bit build${RV_TARGETS:+ ($RV_TARGETS)}"
    cmake --build "$dir" --parallel "${RV_JOBS:-$(nproc)}" "${targets[@]}" | rv_build_progress
}

# Builds each architecture of RV_ARCH. Arguments, when given, go to cmake's
# configuration (e.g. -DCMAKE_CXX_FLAGS=...).
rv_build() {
    local arch
    for arch in $RV_ARCH; do rv_build_arch "$arch" "$@"; done
}

# A private X display (windows cannot be created without one) and a Wine
# prefix of the build's own (RV_WINEPREFIX when set) with its wineserver. All
# of it goes away when the calling script ends.
rv_wine_start() {
    rv_display_start
    rv_prefix_start "${RV_WINEPREFIX:-$BUILD_DIR/wineprefix}"
}

# The private X display, for the whole run.
rv_display_start() {
    local numberFile
    numberFile="$(mktemp)"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$numberFile" >/dev/null 2>&1 &
    RV_XVFB_PID=$!
    trap rv_wine_stop EXIT
    for _ in $(seq 100); do
        [ -s "$numberFile" ] && break
        sleep 0.1
    done
    [ -s "$numberFile" ] || { echo "Xvfb did not start" >&2; exit 1; }
    export DISPLAY=":$(cat "$numberFile")"
    rm -f "$numberFile"
    say "X display $DISPLAY"

    # Wine maps file names through the Unix locale: without a UTF-8 one (as
    # under LC_ALL=C or no LANG at all) a name in Greek or CJK letters cannot
    # be made. C.UTF-8, which every Debian has, gives UTF-8 names and the
    # ANSI code page 1252; tests that want another code page set their own.
    export LC_ALL=C.UTF-8
    export WINEDEBUG=-all
    export WINEDLLOVERRIDES="mscoree,mshtml="
}

# Makes the given prefix the current one (WINEPREFIX), creating it when it is
# missing, with one wineserver kept for the rest of the run. With wine64
# installed a prefix is 64-bit and runs the 32-bit programs as well. Each
# build's tests have a prefix of their own; a script that registers the
# picture server keeps another (a demo must not leave it registered for the
# tests). The second argument is the folder of the build's programs, whose
# rvhost sets up the printer (a printer's driver is registered for the
# architecture of the program that adds it).
RV_PREFIXES=()
rv_prefix_start() {
    export WINEPREFIX="$1"
    local programs="${2:-$BUILD_DIR/bin}"
    RV_PREFIXES+=("$WINEPREFIX")
    # A prefix made before 64-bit Wine was installed runs 32-bit programs
    # only: it is made anew, as a 64-bit prefix.
    if [ -f "$WINEPREFIX/system.reg" ] && [ ! -d "$WINEPREFIX/drive_c/windows/syswow64" ]; then
        say "the Wine prefix $WINEPREFIX is 32-bit only: making it anew"
        wineserver -k 2>/dev/null || true
        rm -rf "$WINEPREFIX"
    fi
    mkdir -p "$WINEPREFIX"
    # One server for the whole run; one that is already running serves as well.
    wineserver -p 2>/dev/null || true
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        say "creating the Wine prefix $WINEPREFIX"
        wineboot -i >/dev/null 2>&1
        # The first session of a new prefix stays slow to start OLE's
        # services: end it and begin a fresh one for the tests.
        wineserver -k 2>/dev/null || true
        wineserver -p 2>/dev/null || true
    fi
    # Start the prefix's services here, detached from our output: started by
    # a test instead (the COM service rpcss is started on the first use of
    # OLE), they would inherit its pipes, and ctest would wait for them to
    # close long after the test ended.
    wineboot >/dev/null 2>&1
    wine net start rpcss >/dev/null 2>&1 || true
    # A program that crashes prints Wine's report and ends, instead of
    # waiting in a crash dialog on the private display until ctest's timeout.
    wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1 || true
    # The PostScript printer rvhost print uses (idempotent).
    if [ -f "$programs/rvhost.exe" ]; then
        wine "$programs/rvhost.exe" setup-printer >/dev/null || say "no printer: rvhost setup-printer failed"
    fi
    # ctest's own start of the tests' Wine session then leaves it to us.
    export RV_WINE_STARTED=1
}

# What the demo and the printing script run: the module with the maker's
# libraries, rvhost with its resources and the sample picture server.
RV_DEMO_TARGETS="nvrv20oc nvut20_dll zadi20_dll rvhost rvhostres picture_server"

# What demo.sh and bench.sh share: everything installed and built (the
# targets of RV_TARGETS), the display started, and rv_enter_demo_prefix to
# run in.
rv_start_for_demo() {
    rv_install_packages
    rv_build
    rv_display_start
}

# Starts Wine in the demo's prefix of an architecture's build (what is
# registered there stays out of the tests' prefix) and enters the folder of
# its programs.
rv_enter_demo_prefix() {
    local dir
    dir="$(rv_build_dir "$1")"
    rv_prefix_start "$dir/demo_wineprefix" "$dir/bin"
    cd "$dir/bin"
}

# What a ctest run's log (Testing/Temporary/LastTest.log) tells beside pass
# and fail: the known Wine gaps the tests met (each marked in its test and
# reported as a skip there), and the programs that failed before their test
# runner printed its first line, as a start of Wine that failed does. Those
# are named so, and they count as failed all the same: nothing is run again.
rv_test_notes() {
    local log="$1"
    [ -f "$log" ] || return 0
    awk '
        /^[0-9]+\/[0-9]+ Testing: / { name = $3; started = 0; output = 0; noted = 0; next }
        /^Output:$/ { output = 1; next }
        /^<end of output>$/ { output = 0; next }
        output && /^Running main\(\) from / { started = 1 }
        output && /^known Wine gap / { gaps[++ngaps] = name ": " $0 }
        # "Test Failed." for a status, "Test Fail Reason:" for a crash report.
        /^Test Fail/ && !started && !noted && name != "" { flaky[++nflaky] = name; noted = 1 }
        END {
            for (i = 1; i <= ngaps; ++i) printf "==> %s\n", gaps[i]
            for (i = 1; i <= nflaky; ++i)
                printf "==> %s failed before its test runner printed a line (a failed start of Wine?); counted as failed\n", flaky[i]
        }' "$log"
}

# Everything built and Wine started in the demo's prefix of the first build
# of RV_ARCH (the 32-bit one unless RV_ARCH says otherwise), in the folder of
# its programs: for a script that runs one rvhost.
rv_start_in_own_prefix() {
    local arch
    read -r arch _ <<<"$RV_ARCH"
    rv_start_for_demo
    rv_enter_demo_prefix "$arch"
}

rv_wine_stop() {
    local prefix
    for prefix in "${RV_PREFIXES[@]}"; do
        WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true
    done
    if [ -n "${RV_XVFB_PID:-}" ]; then
        kill "$RV_XVFB_PID" 2>/dev/null || true
        wait "$RV_XVFB_PID" 2>/dev/null || true
    fi
}

# Shared by the scripts: configures and builds, and provides the Wine
# environment the programs run in (scripts/setup_machine.sh installs what
# they need). Source it; do not run it.

set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# The 32-bit build, the first one, and the 64-bit build beside it.
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
BUILD64_DIR="${BUILD64_DIR:-${BUILD_DIR}64}"
# Which builds a script makes and runs: "32 64" (the default), "32" or "64".
RV_ARCH="${RV_ARCH:-32 64}"

say() { printf '==> %s\n' "$*"; }

# The opening comment of a script (after its #! line), without the #s.
rv_help_text() {
    awk 'NR > 1 && !/^#/ { exit } NR > 1 { sub(/^# ?/, ""); print }' "$1"
}

# A script whose first argument is --help or -h prints its opening comment
# and ends, before anything is installed, built or started.
rv_answer_help() {
    case "${1:-}" in
        --help|-h) ;;
        *) return 0 ;;
    esac
    rv_help_text "${BASH_SOURCE[1]}"
    exit 0
}

# A script called the wrong way prints its opening comment on stderr and
# ends with status 2.
rv_usage() {
    rv_help_text "${BASH_SOURCE[1]}" >&2
    exit 2
}

# Runs scripts/setup_machine.sh for the jobs given (none: build and fuzz).
rv_setup_machine() {
    bash "$ROOT/scripts/setup_machine.sh" "$@"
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

# The private X display (windows cannot be created without one), for the
# whole run: it and every Wine prefix started go away when the calling script
# ends.
rv_start_display() {
    local numberFile
    numberFile="$(mktemp)"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$numberFile" >/dev/null 2>&1 &
    RV_XVFB_PID=$!
    trap rv_stop_wine EXIT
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

# The two Wine prefixes of a build, by the rule every script keeps: the
# tests run in the tests' prefix, and only they; a script that registers the
# picture server (the demo, the benchmark, printing, the screenshots) runs in
# the demo prefix, so that it never changes what the tests start from. Each
# build has both: what one build's suite registers never changes what the
# other's starts from either.
rv_tests_prefix() { echo "$1/wineprefix"; }
rv_demo_prefix() { echo "$1/demo_wineprefix"; }

# Starts Wine in the tests' prefix of a build folder.
rv_start_tests_prefix() {
    rv_start_prefix "$(rv_tests_prefix "$1")" "$1/bin"
}

# Starts Wine in the demo prefix of a build folder and enters the folder of
# its programs.
rv_enter_demo_prefix() {
    rv_start_prefix "$(rv_demo_prefix "$1")" "$1/bin"
    cd "$1/bin"
}

# Makes the given prefix the current one (WINEPREFIX), creating it when it is
# missing, with one wineserver kept for the rest of the run. With wine64
# installed a prefix is 64-bit and runs the 32-bit programs as well. The
# second argument is the folder of the build's programs, whose rvhost sets up
# the printer (a printer's driver is registered for the architecture of the
# program that adds it). Scripts start a prefix through rv_start_tests_prefix
# or rv_enter_demo_prefix.
RV_PREFIXES=()
rv_start_prefix() {
    export WINEPREFIX="$1"
    local programs="$2"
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

# The machine set up for the jobs given (none: build and fuzz), every
# architecture of RV_ARCH built (the targets of RV_TARGETS) and the display
# started: what a script runs first before it starts a prefix of each build.
rv_build_and_start_display() {
    rv_setup_machine "$@"
    rv_build
    rv_start_display
}

# Everything built (rv_build_and_start_display, the jobs given going to the
# set-up) and Wine started in the demo prefix of the first build of RV_ARCH
# (the 32-bit one unless RV_ARCH says otherwise), in the folder of its
# programs: for a script that runs programs of one build.
rv_build_and_enter_demo_prefix() {
    local arch
    read -r arch _ <<<"$RV_ARCH"
    rv_build_and_start_display "$@"
    rv_enter_demo_prefix "$(rv_build_dir "$arch")"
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

# Ends every prefix started and the display.
rv_stop_wine() {
    local prefix
    for prefix in "${RV_PREFIXES[@]}"; do
        WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true
    done
    if [ -n "${RV_XVFB_PID:-}" ]; then
        kill "$RV_XVFB_PID" 2>/dev/null || true
        wait "$RV_XVFB_PID" 2>/dev/null || true
    fi
}

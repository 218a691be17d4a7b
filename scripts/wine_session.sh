#!/usr/bin/env bash
# The Wine environment a build's tests run in, for ctest run on its own
# (ctest --preset win32): the first test of a run starts it (a private X
# display, the build's tests' prefix with its services and its printer) and
# the last one stops it; scripts/run_under_wine.sh hands the display to each
# test. Under scripts/test.sh, which starts all of it for the whole run, both
# ends do nothing.
#
#   wine_session.sh start|stop <build folder>
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
rv_answer_help "$@"

action="${1:-}" build="${2:-}"
if [ -z "$build" ] || { [ "$action" != start ] && [ "$action" != stop ]; }; then
    rv_usage
fi
state="$build/wine_session"
if [ -n "${RV_WINE_STARTED:-}" ]; then
    say "Wine and the display were started by the script that runs ctest"
    exit 0
fi

if [ "$action" = stop ]; then
    WINEPREFIX="$(rv_tests_prefix "$build")" wineserver -k 2>/dev/null || true
    [ -f "$state/xvfb.pid" ] && kill "$(cat "$state/xvfb.pid")" 2>/dev/null || true
    rm -rf "$state"
    say "stopped the tests' display and Wine"
    exit 0
fi

# What is started here outlives this test, so none of it may keep ctest's
# pipes open: everything writes into the state folder instead.
mkdir -p "$state"
if [ -f "$state/xvfb.pid" ] && kill -0 "$(cat "$state/xvfb.pid")" 2>/dev/null; then
    say "the tests' display :$(cat "$state/display") is running"
else
    rm -f "$state/display"
    setsid Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$state/display.new" \
        </dev/null >"$state/xvfb.log" 2>&1 &
    echo $! >"$state/xvfb.pid"
    for _ in $(seq 100); do
        [ -s "$state/display.new" ] && break
        sleep 0.1
    done
    [ -s "$state/display.new" ] || { echo "Xvfb did not start (see $state/xvfb.log)" >&2; exit 1; }
    mv "$state/display.new" "$state/display"
    say "started the tests' display :$(cat "$state/display")"
fi
export DISPLAY=":$(cat "$state/display")" LC_ALL=C.UTF-8 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
rv_start_tests_prefix "$build" </dev/null >"$state/prefix.log" 2>&1 ||
    { cat "$state/prefix.log" >&2; exit 1; }
say "Wine is ready in $(rv_tests_prefix "$build")"

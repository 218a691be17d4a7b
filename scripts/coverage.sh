#!/usr/bin/env bash
# Sets up the machine (scripts/setup_machine.sh build coverage), builds
# everything with coverage counters into build/coverage, runs the whole suite
# under Wine in the tests' prefix of that build and writes an HTML report of
# the lines and branches of src/, host/, servers/ and libs/ that the tests
# ran, with gcovr. A report to read, not a gate: no percentage is asked of it.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
rv_answer_help "$@"
BUILD_DIR="$ROOT/build/coverage"
# The 32-bit build's code, the one gcov reads below.
RV_ARCH=32

rv_setup_machine build coverage
# C++ only: the one C source is the resource DLL's bare entry point, which
# links with no runtime at all, and so without the counters' library. The
# counters count atomically: tests run the module on many threads at once.
flags=(-DCMAKE_C_FLAGS= "-DCMAKE_CXX_FLAGS=--coverage -fprofile-update=atomic"
       "-DCMAKE_CXX_STANDARD_LIBRARIES=-lgcov")
rv_build "${flags[@]}"
# Counters of an earlier run would add up with this one's.
find "$BUILD_DIR" -name '*.gcda' -delete
rv_start_display
rv_start_tests_prefix "$BUILD_DIR"
say "running the tests with coverage counters"
status=0
# One program at a time: programs that link the same code write the same
# counter files, and programs writing them at once under Wine corrupt them.
(cd "$BUILD_DIR" && ctest -j 1 >"$BUILD_DIR/ctest.log" 2>&1) || status=$?
[ "$status" = 0 ] || say "some tests failed (see $BUILD_DIR/ctest.log); the report shows what ran"
report="$BUILD_DIR/report"
mkdir -p "$report"
say "writing the report"
# The counters are searched for in this build alone (not in CMake's compiler
# checks), and never in a Wine prefix: its drive Z: is a link to the whole
# file system.
gcovr --root "$ROOT" --object-directory "$BUILD_DIR" --gcov-executable i686-w64-mingw32-gcov \
    --exclude-directories '.*/wineprefix(/.*)?$' --exclude-directories '.*/CMakeFiles/[0-9][^/]*(/.*)?$' \
    --filter "$ROOT/src/" --filter "$ROOT/host/" --filter "$ROOT/servers/" --filter "$ROOT/libs/" \
    --html-details "$report/index.html" --print-summary "$BUILD_DIR"
say "the report: $report/index.html"
exit "$status"

#!/usr/bin/env bash
# Installs what is missing, builds, fuzzes each parser of stored bytes
# natively for a few seconds, then runs every test under Wine and Xvfb; ctest's
# summary is printed last, followed by the known Wine gaps the tests met and
# any program that failed before its test runner began (rv_test_notes). Exits
# non-zero when a test fails or a fuzz target finds something.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

rv_install_packages
rv_build
status=0

# RV_FUZZ_SECONDS per target (0: none), from the seed corpus alone and with
# a fixed seed, so that each run tries the same inputs as far as it gets. A
# run of chosen tests (RV_TESTS) fuzzes only when RV_FUZZ_SECONDS is given.
fuzzSeconds="${RV_FUZZ_SECONDS:-3}"
[ -n "${RV_TESTS:-}" ] && [ -z "${RV_FUZZ_SECONDS:-}" ] && fuzzSeconds=0
if [ "$fuzzSeconds" != 0 ]; then
    say "fuzzing the parsers of stored bytes"
    RV_FUZZ_SEED="${RV_FUZZ_SEED:-1}" RV_FUZZ_FRESH=1 bash "$ROOT/scripts/fuzz.sh" "$fuzzSeconds" || status=1
fi

rv_wine_start
say "running the tests"
cd "$BUILD_DIR"
# A program that fails has failed: it is not run again. RV_JOBS sets how many
# run at once (default: one per core); RV_TESTS passes further arguments to
# ctest, e.g. RV_TESTS="-R persistence" or RV_TESTS="-L config".
# shellcheck disable=SC2086
ctest --output-on-failure -j "${RV_JOBS:-$(nproc)}" ${RV_TESTS:-} || status=$?
rv_test_notes "$BUILD_DIR/Testing/Temporary/LastTest.log"
exit "$status"

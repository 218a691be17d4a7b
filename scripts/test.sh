#!/usr/bin/env bash
# Installs what is missing, builds, runs every test under Wine and Xvfb, then
# fuzzes each parser of stored bytes natively for a few seconds.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

rv_install_packages
rv_build
rv_wine_start
say "running the tests"
cd "$BUILD_DIR"
# A program that fails has failed: it is not run again. RV_JOBS sets how many
# run at once (default: one per core); RV_TESTS passes further arguments to
# ctest, e.g. RV_TESTS="-R persistence" or RV_TESTS="-L config".
status=0
# shellcheck disable=SC2086
ctest --output-on-failure -j "${RV_JOBS:-$(nproc)}" ${RV_TESTS:-} || status=$?

# RV_FUZZ_SECONDS per target (0: none), from the seed corpus alone and with
# a fixed seed, so that each run tries the same inputs as far as it gets.
if [ "${RV_FUZZ_SECONDS:-3}" != 0 ]; then
    say "fuzzing the parsers of stored bytes"
    RV_FUZZ_SEED="${RV_FUZZ_SEED:-1}" RV_FUZZ_FRESH=1 bash "$ROOT/scripts/fuzz.sh" "${RV_FUZZ_SECONDS:-3}" || status=1
fi
exit "$status"

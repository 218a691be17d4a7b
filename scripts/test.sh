#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test under Wine and Xvfb.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

rv_install_packages
rv_build
rv_wine_start
say "running the tests"
cd "$BUILD_DIR"
# A program that fails has failed: it is not run again. RV_JOBS sets how many
# run at once (default: one per core); RV_TESTS passes further arguments to
# ctest, e.g. RV_TESTS="-R persistence" or RV_TESTS="-L config".
# shellcheck disable=SC2086
ctest --output-on-failure -j "${RV_JOBS:-$(nproc)}" ${RV_TESTS:-}

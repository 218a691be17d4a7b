#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test under Wine and Xvfb.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

rv_install_packages
rv_build
rv_wine_start
say "running the tests"
cd "$BUILD_DIR"
# A program that fails is run once more before it counts as failed: Wine
# rarely crashes a process while it starts under a heavy parallel load. A real
# fault fails both runs, and its first run's output is shown all the same.
ctest --output-on-failure -j "$(nproc)" --repeat until-pass:2

#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test under Wine and Xvfb.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

rv_install_packages
rv_build
rv_wine_start
say "running the tests"
cd "$BUILD_DIR"
ctest --output-on-failure -j "$(nproc)"

#!/usr/bin/env bash
# Installs what is missing, builds, and runs the benchmark in the build's Wine
# prefix under the private X display, as the README's figures are measured.
# Arguments go to the benchmark (--quick for small sizes).
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
# A prefix of its own: what it registers there stays out of the tests' prefix.
RV_WINEPREFIX="$BUILD_DIR/demo_wineprefix"

rv_install_packages
rv_build
rv_wine_start
cd "$BUILD_DIR/bin"
wine persistence_bench.exe "$@"

#!/usr/bin/env bash
# Installs what is missing, builds, and runs the host program on the module:
# it loads nvrv20oc.rvx as the report engine does and prints what a new
# report object tells about itself.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

rv_install_packages
rv_build
rv_wine_start
say "running rvhost"
cd "$BUILD_DIR/bin"
wine rvhost.exe "$@"

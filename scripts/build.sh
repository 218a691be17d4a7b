#!/usr/bin/env bash
# Installs what is missing and builds everything into build/ (or $BUILD_DIR),
# without running anything: for the benchmark, rvhost or a debugger.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
rv_answer_help "$@"

rv_install_packages
rv_build
say "built into $BUILD_DIR (programs and DLLs in $BUILD_DIR/bin)"

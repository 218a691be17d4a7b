#!/usr/bin/env bash
# Takes the pictures of the configuration dialog (each of its three choices)
# and of the insert-object dialog under the private X display, into
# docs/pictures/, as the README shows them.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

rv_install_packages
rv_build
rv_wine_start
mkdir -p "$ROOT/docs/pictures"
say "taking the pictures into docs/pictures"
cd "$BUILD_DIR/bin"
RV_SCREENSHOTS="$(winepath -w "$ROOT/docs/pictures")" wine config_dialog_layout_test.exe

#!/usr/bin/env bash
# Takes the pictures of the configuration dialog (each of its three choices)
# and of the insert-object dialog under the private X display, into
# docs/pictures/, as the README shows them.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

# Wine's own fonts: the window frames draw their close boxes with Marlett,
# which shows as the letter "r" without it.
# The pictures of the 32-bit build; the 64-bit one draws the same dialogs.
RV_ARCH=32
rv_install_packages "fonts-wine:/usr/share/wine/fonts/marlett.ttf"
rv_build
rv_wine_start
# Wine looks for fonts in the prefix, not where Debian puts its own.
cp /usr/share/wine/fonts/marlett.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
mkdir -p "$ROOT/docs/pictures"
say "taking the pictures into docs/pictures"
cd "$BUILD_DIR/bin"
RV_SCREENSHOTS="$(winepath -w "$ROOT/docs/pictures")" wine config_dialog_layout_test.exe

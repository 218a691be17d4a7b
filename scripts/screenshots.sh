#!/usr/bin/env bash
# Sets up the machine (scripts/setup_machine.sh build screenshots), builds
# the 32-bit build and, in its demo prefix (it registers the sample picture
# server), takes the pictures of the configuration dialog (each of its three
# choices) and of the insert-object dialog under the private X display into
# docs/pictures/, and the printed page into docs/printed_page.png, as the
# README shows them.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
rv_answer_help "$@"

# The pictures of the 32-bit build; the 64-bit one draws the same dialogs.
RV_ARCH=32
rv_build_and_enter_demo_prefix build screenshots
# Wine looks for fonts in the prefix, not where Debian puts its own: Wine's
# Marlett, with which the window frames draw their close boxes.
cp /usr/share/wine/fonts/marlett.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
mkdir -p "$ROOT/docs/pictures"
say "taking the pictures into docs/pictures"
RV_SCREENSHOTS="$(winepath -w "$ROOT/docs/pictures")" wine config_dialog_layout_test.exe

# The printed page beside the screen page: the sample picture and the
# quadrants printed two a page on the prefix's PostScript printer, made a PDF
# as scripts/print.sh makes it, rasterized with ghostscript at 72 dpi with a
# grey edge round the sheet (the README's background is white too).
say "printing a page into docs/printed_page.png"
printed="$BUILD_DIR/printed_page"
mkdir -p "$printed"
wine regsvr32 /s picture_server.dll
wine rvhost.exe save "$(winepath -w "$ROOT/samples/sample_picture.png")" "$(winepath -w "$ROOT/tests/data/quadrants.png")" \
    --project "$(winepath -w "$printed/page.rvp")" --quiet
wine rvhost.exe print "$(winepath -w "$printed/page.rvp")" --out "$(winepath -w "$printed/page.ps")" --per-page 2 --quiet
bash "$ROOT/scripts/postscript_to_pdf.sh" "$printed/page.ps" "$printed/page.pdf"
gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=png16m -r72 -dTextAlphaBits=4 -dGraphicsAlphaBits=4 \
    -sOutputFile="$printed/page.png" \
    -c "<< /EndPage { exch pop 2 ne { gsave initgraphics 0.6 setgray 2 setlinewidth 0 0 currentpagedevice /PageSize get aload pop rectstroke grestore true } { false } ifelse } >> setpagedevice" \
    -f "$printed/page.pdf"
mv -f "$printed/page.png" "$ROOT/docs/printed_page.png"

#!/usr/bin/env bash
# Installs what is missing, builds, registers the sample picture server in the
# demo's Wine prefix and runs the module's main job: rvhost embeds the sample
# picture in a new OLE container object and draws it, fitted and centred, into
# a page written as PNG. Prints where the PNG is.
#
# Arguments, when given, go to rvhost instead (see `bash scripts/demo.sh --help`).
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

rv_start_in_own_prefix
if [ "$#" -gt 0 ]; then
    wine rvhost.exe "$@"
    exit $?
fi

say "registering the sample picture server"
wine regsvr32 /s picture_server.dll
mkdir -p "$BUILD_DIR/demo"
page="$BUILD_DIR/demo/sample_page.png"
say "rendering $ROOT/samples/sample_picture.png"
wine rvhost.exe render "$(winepath -w "$ROOT/samples/sample_picture.png")" --out "$(winepath -w "$page")" --size 800x600
say "the page: $page"

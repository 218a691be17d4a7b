#!/usr/bin/env bash
# Installs what is missing, builds, and runs the module's main job with each
# build, the 32-bit one first: registers the sample picture server in the
# demo's Wine prefix of the build, and rvhost embeds the sample picture in a
# new OLE container object and draws it, fitted and centred, into a page
# written as PNG. Prints where each PNG is. RV_ARCH=32 or 64 runs one build.
#
# Arguments, when given, go to the rvhost of the first build of RV_ARCH
# instead (see `bash scripts/demo.sh --help`).
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

if [ "$#" -gt 0 ]; then
    rv_start_in_own_prefix
    wine rvhost.exe "$@"
    exit $?
fi

rv_start_for_demo

for arch in $RV_ARCH; do
    rv_enter_demo_prefix "$arch"
    dir="$(rv_build_dir "$arch")"
    say "registering the $arch-bit sample picture server"
    wine regsvr32 /s picture_server.dll
    mkdir -p "$dir/demo"
    page="$dir/demo/sample_page.png"
    say "rendering $ROOT/samples/sample_picture.png with the $arch-bit module"
    wine rvhost.exe render "$(winepath -w "$ROOT/samples/sample_picture.png")" --out "$(winepath -w "$page")" --size 800x600
    say "the page: $page"
done

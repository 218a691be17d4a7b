#!/usr/bin/env bash
# Sets up the machine (scripts/setup_machine.sh), builds what the demo runs
# (the module, its libraries, rvhost and the sample picture server), and runs
# the module's main job with each build, the 32-bit one first: registers the
# sample picture server in the demo Wine prefix of the build, and rvhost
# embeds the sample picture in a new OLE container object and draws it,
# fitted and centred, into a page written as PNG. Prints where each PNG is.
# RV_ARCH=32 or 64 runs one build.
#
#   bash scripts/demo.sh                   the demo
#   bash scripts/demo.sh COMMAND [...]     rvhost COMMAND of the first build
#                                          of RV_ARCH, in its demo prefix
#                                          (the picture server registered);
#                                          paths are taken from the folder
#                                          the script is called from
#   bash scripts/demo.sh help              rvhost's own help
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
rv_answer_help "$@"
RV_TARGETS="${RV_TARGETS-$RV_DEMO_TARGETS}"

if [ "$#" -gt 0 ]; then
    caller="$PWD"
    rv_build_and_enter_demo_prefix build
    programs="$PWD"
    wine regsvr32 /s picture_server.dll
    cd "$caller"
    [ "$1" = help ] && set -- --help
    status=0
    wine "$programs/rvhost.exe" "$@" || status=$?
    exit "$status"
fi

rv_build_and_start_display build

for arch in $RV_ARCH; do
    dir="$(rv_build_dir "$arch")"
    rv_enter_demo_prefix "$dir"
    say "registering the $arch-bit sample picture server"
    wine regsvr32 /s picture_server.dll
    mkdir -p "$dir/demo"
    page="$dir/demo/sample_page.png"
    say "rendering $ROOT/samples/sample_picture.png with the $arch-bit module"
    wine rvhost.exe render "$(winepath -w "$ROOT/samples/sample_picture.png")" --out "$(winepath -w "$page")" --size 800x600
    say "the page: $page"
done

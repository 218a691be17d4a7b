#!/usr/bin/env bash
# Prints a project of rvhost's on the Wine prefix's PostScript printer into a
# PDF (or PostScript) file, in one command:
#
#   bash scripts/print.sh PROJECT --out FILE.pdf [--printer NAME] [--dpi 300|600]
#                         [--paper A4|Letter] [--per-page N] [--quiet] [--lossless]
#
# rvhost, a Windows program, writes the PostScript; ghostscript, a Linux one
# that Wine would not wait for, turns it into the PDF here
# (scripts/postscript_to_pdf.sh): photographs JPEG-compressed, about the
# size of the pictures' own files, or with --lossless every printed pixel
# kept exactly. Both write temporary files beside FILE that are renamed over
# it at the end, so a failure never leaves a half-written file. Sets up the
# machine (scripts/setup_machine.sh) and runs in the demo prefix of the first
# build of RV_ARCH, where the sample picture server is registered; several
# runs at once take turns. The exit code is rvhost print's (4: written, but
# some objects did not print).
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
rv_answer_help "$@"
RV_TARGETS="${RV_TARGETS-$RV_DEMO_TARGETS}"

project="" out="" options=() conversion=()
while [ "$#" -gt 0 ]; do
    case "$1" in
        --out) [ "$#" -ge 2 ] || rv_usage; out="$2"; shift 2 ;;
        --help|-h) rv_answer_help --help ;;
        --quiet) options+=("$1"); shift ;;
        --lossless) conversion=(--lossless); shift ;;
        --*) [ "$#" -ge 2 ] || rv_usage; options+=("$1" "$2"); shift 2 ;;
        *) [ -z "$project" ] || rv_usage; project="$1"; shift ;;
    esac
done
[ -n "$project" ] && [ -n "$out" ] || rv_usage
case "$out" in
    *.pdf|*.PDF) pdf=1 ;;
    *) pdf=0 ;;
esac
folder="$(dirname -- "$out")"
if [ ! -d "$folder" ]; then
    echo "print.sh: cannot write $out: there is no folder $folder" >&2
    exit 1
fi
if [ ! -f "$project" ]; then
    echo "print.sh: no such project: $project" >&2
    exit 1
fi
project="$(cd "$(dirname -- "$project")" && pwd)/$(basename -- "$project")"
out="$(cd "$folder" && pwd)/$(basename -- "$out")"

# Runs of print.sh take turns: each builds, starts Wine in the demo's prefix
# and ends it (wineserver -k) when it is done, which ended the rvhost of
# another run in the middle of its document, with exit 0 and no file.
mkdir -p "$BUILD_DIR"
exec {turn}>"$BUILD_DIR/print.sh.lock"
flock "$turn"
rv_build_and_enter_demo_prefix build
command -v gs >/dev/null || { echo "print.sh: ghostscript (gs) is not installed" >&2; exit 1; }
wine regsvr32 /s picture_server.dll

postscript="$out"
if [ "$pdf" = 1 ]; then
    postscript="$(dirname -- "$out")/.$(basename -- "$out").$$.ps"
    trap 'rm -f "$postscript"; rv_stop_wine' EXIT
fi
status=0
wine rvhost.exe print "$(winepath -w "$project")" --out "$(winepath -w "$postscript")" "${options[@]}" || status=$?
# A Windows program that Wine ends from outside exits with 0 all the same.
if { [ "$status" = 0 ] || [ "$status" = 4 ]; } && [ ! -f "$postscript" ]; then
    echo "print.sh: rvhost ended without writing the PostScript for $out" >&2
    exit 1
fi
if [ "$pdf" = 1 ] && { [ "$status" = 0 ] || [ "$status" = 4 ]; }; then
    say "turning the PostScript into $out with ghostscript"
    bash "$ROOT/scripts/postscript_to_pdf.sh" "${conversion[@]}" "$postscript" "$out" || exit 1
    say "wrote $out"
fi
exit "$status"

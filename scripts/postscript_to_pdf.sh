#!/usr/bin/env bash
# Turns a PostScript document into a PDF with ghostscript, its pictures kept
# as they are (no downsampling; compressed without loss, where pdfwrite
# would choose JPEG for a photograph), through a temporary file beside the
# PDF that is renamed over it, so that a failure leaves no half-written PDF.
#
#   bash scripts/postscript_to_pdf.sh IN.ps OUT.pdf
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
rv_answer_help "$@"
[ "$#" -eq 2 ] || rv_usage
command -v gs >/dev/null || { echo "postscript_to_pdf.sh: ghostscript (gs) is not installed" >&2; exit 1; }
partial="$2.tmp$$"
trap 'rm -f "$partial"' EXIT
gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -dAutoRotatePages=/None \
    -dDownsampleColorImages=false -dDownsampleGrayImages=false -dDownsampleMonoImages=false \
    -dAutoFilterColorImages=false -dColorImageFilter=/FlateEncode \
    -dAutoFilterGrayImages=false -dGrayImageFilter=/FlateEncode \
    -sOutputFile="$partial" "$1" || {
    echo "postscript_to_pdf.sh: ghostscript could not turn $1 into $2" >&2
    exit 1
}
mv -f -- "$partial" "$2"

#!/usr/bin/env bash
# Turns a PostScript document into a PDF with ghostscript, its pictures at
# the pixels the document gives them (never downsampled), through a
# temporary file beside the PDF that is renamed over it, so that a failure
# leaves no half-written PDF.
#
#   bash scripts/postscript_to_pdf.sh [--lossless] IN.ps OUT.pdf
#
# By default pdfwrite chooses each picture's compression as it sees it: JPEG
# for a photograph, at about a camera's quality (kJpegQuality below; a PDF
# about the size of the pictures' own files), without loss for flat colours
# and sharp edges. --lossless compresses every picture without loss (Flate),
# so that the PDF shows the printed pixels exactly.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
rv_answer_help "$@"
lossless=0
if [ "${1:-}" = "--lossless" ]; then
    lossless=1
    shift
fi
[ "$#" -eq 2 ] || rv_usage
command -v gs >/dev/null || { echo "postscript_to_pdf.sh: ghostscript (gs) is not installed" >&2; exit 1; }
# pdfwrite's JPEG of a photograph: its quantizer scale (0.15 is near
# lossless, pdfwrite's own 0.9 blocky) and colour sampled at half the
# resolution each way, as a camera's JPEG has it.
kJpegQuality="/QFactor 0.25 /Blend 1 /HSamples [2 1 1 2] /VSamples [2 1 1 2]"
if [ "$lossless" = 1 ]; then
    compression=(-dAutoFilterColorImages=false -dColorImageFilter=/FlateEncode
                 -dAutoFilterGrayImages=false -dGrayImageFilter=/FlateEncode)
else
    compression=(-c "<< /ColorACSImageDict << $kJpegQuality >> /GrayACSImageDict << $kJpegQuality >> >> setdistillerparams" -f)
fi
partial="$2.tmp$$"
trap 'rm -f "$partial"' EXIT
gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -dAutoRotatePages=/None \
    -dDownsampleColorImages=false -dDownsampleGrayImages=false -dDownsampleMonoImages=false \
    -sOutputFile="$partial" "${compression[@]}" "$1" || {
    echo "postscript_to_pdf.sh: ghostscript could not turn $1 into $2" >&2
    exit 1
}
mv -f -- "$partial" "$2"

#!/usr/bin/env bash
# The middle stage of the printed-pages test: ghostscript, a Linux program,
# rasterizes each PostScript document the write stage left in FOLDER at the
# device's resolution and whole sheet (NAME.gsargs), into NAME-<page>.png;
# where the write stage asks for it (NAME.viapdf), the lossless PDF that
# scripts/postscript_to_pdf.sh --lossless makes of it instead.
# Without ghostscript it leaves the mark NO_GHOSTSCRIPT for the check stage
# and exits with 77, which ctest reports as skipped; so it does when the
# write stage had no printer to print on (its mark NO_PRINTER).
set -euo pipefail
folder="$1"
toPdf="$(dirname "${BASH_SOURCE[0]}")/../../scripts/postscript_to_pdf.sh"
rm -f "$folder"/*.png "$folder"/*.pdf "$folder/NO_GHOSTSCRIPT"
if [ -f "$folder/NO_PRINTER" ]; then
    echo "nothing was printed (no printer): $(cat "$folder/NO_PRINTER")"
    exit 77
fi
if ! command -v gs >/dev/null; then
    echo "ghostscript (gs) is not installed: the printed pages are not rasterized"
    : >"$folder/NO_GHOSTSCRIPT"
    exit 77
fi
shopt -s nullglob
documents=("$folder"/*.gsargs)
[ "${#documents[@]}" -gt 0 ] || { echo "no printed documents in $folder"; exit 1; }
for arguments in "${documents[@]}"; do
    name="${arguments%.gsargs}"
    document="$name.ps"
    if [ -f "$name.viapdf" ]; then
        bash "$toPdf" --lossless "$name.ps" "$name.pdf"
        document="$name.pdf"
    fi
    # shellcheck disable=SC2046
    gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=png16m -dFIXEDMEDIA $(cat "$arguments") \
        -sOutputFile="$name-%d.png" "$document"
    echo "rasterized $(basename "$document")"
done

#!/usr/bin/env bash
# The middle stage of the printed-pages test: ghostscript, a Linux program,
# rasterizes each PostScript document the write stage left in FOLDER at the
# device's resolution and whole sheet (NAME.gsargs), into NAME-<page>.png.
# Without ghostscript it leaves the mark NO_GHOSTSCRIPT for the check stage
# and exits with 77, which ctest reports as skipped.
set -euo pipefail
folder="$1"
rm -f "$folder"/*.png "$folder/NO_GHOSTSCRIPT"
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
    # shellcheck disable=SC2046
    gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=png16m -dFIXEDMEDIA $(cat "$arguments") \
        -sOutputFile="$name-%d.png" "$name.ps"
    echo "rasterized $(basename "$name").ps"
done

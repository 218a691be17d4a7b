#!/usr/bin/env bash
# How ctest starts a test program of a build: under Wine, on the display the
# build's Wine session started (scripts/wine_session.sh) unless the caller
# gives one, with UTF-8 file names.
#
#   run_under_wine.sh <build folder> <program> [arguments...]
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
rv_answer_help "$@"
[ "$#" -ge 2 ] || rv_usage
build="$1"
shift
if [ -z "${DISPLAY+set}" ] && [ -s "$build/wine_session/display" ]; then
    export DISPLAY=":$(cat "$build/wine_session/display")"
fi
# Wine maps file names through the Unix locale: C.UTF-8 gives UTF-8 names
# (and code page 1252); a test that wants another code page sets LC_ALL.
export LC_ALL="${LC_ALL:-C.UTF-8}"
exec wine "$@"

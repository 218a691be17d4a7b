#!/usr/bin/env bash
# Installs what is missing, builds, and runs the benchmark in the demo's Wine
# prefix under the private X display, as the README's figures are measured.
# Arguments go to the benchmark (--quick for small sizes).
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

rv_start_in_own_prefix
wine persistence_bench.exe "$@"

#!/usr/bin/env bash
# Sets up the machine (scripts/setup_machine.sh), builds, and runs the
# benchmark of each build, the 32-bit one first, in the demo Wine prefix of
# that build under the private X display, as the README's figures are
# measured. Arguments go to the benchmark (--quick for small sizes);
# RV_ARCH=32 or 64 runs one build only. Exits non-zero when a run misses a
# target.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
rv_answer_help "$@"
RV_TARGETS="${RV_TARGETS-$RV_DEMO_TARGETS persistence_bench render_floor}"

rv_build_and_start_display build
status=0
for arch in $RV_ARCH; do
    say "the $arch-bit benchmark"
    rv_enter_demo_prefix "$(rv_build_dir "$arch")"
    wine persistence_bench.exe "$@" || status=$?
done
exit "$status"

#!/usr/bin/env bash
# Sets up the machine (scripts/setup_machine.sh) and builds everything, the
# 32-bit build into build/ (or $BUILD_DIR) and the 64-bit one into build64/
# (or $BUILD64_DIR), without running anything: for the benchmark, rvhost or
# a debugger. RV_ARCH=32 or 64 builds one of them; RV_TARGETS names targets to build.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
rv_answer_help "$@"

rv_setup_machine build
rv_build
for arch in $RV_ARCH; do
    dir="$(rv_build_dir "$arch")"
    say "built the $arch-bit build into $dir (programs and DLLs in $dir/bin)"
done

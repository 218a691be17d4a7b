#!/usr/bin/env bash
# Sets up what it needs (scripts/setup_machine.sh fuzz), builds the fuzz
# targets of the parsers of stored bytes natively (clang-16, libFuzzer,
# AddressSanitizer and UndefinedBehaviorSanitizer) into build/fuzz and runs
# each for the seconds given (default 60), one after the other.
#
#   bash scripts/fuzz.sh [seconds]
#
# RV_FUZZ_SEED=<n> fixes libFuzzer's seed; without it each target picks its
# own, and the seed is printed either way. Each target grows its corpus in
# build/fuzz/corpus/<target> from run to run; RV_FUZZ_FRESH=1 starts from the
# seed corpus alone and keeps nothing (what the test command does). A
# finding ends the run with a non-zero status; the input that made it is in
# build/fuzz/findings/, and its path is printed.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
rv_answer_help "$@"

seconds="${1:-60}"
FUZZ_DIR="$BUILD_DIR/fuzz"

rv_setup_machine fuzz
say "building the fuzz targets in $FUZZ_DIR"
cmake -S "$ROOT/fuzz" -B "$FUZZ_DIR" -DCMAKE_CXX_COMPILER=clang++-16 >/dev/null
# The targets, as fuzz/CMakeLists.txt lists them.
mapfile -t targets <"$FUZZ_DIR/targets.txt"
cmake --build "$FUZZ_DIR" --parallel "${RV_JOBS:-$(nproc)}" >/dev/null
rm -rf "$FUZZ_DIR/seeds"
"$FUZZ_DIR/make_seed_corpus" "$FUZZ_DIR/seeds"

corpora="$FUZZ_DIR/corpus"
if [ "${RV_FUZZ_FRESH:-0}" = 1 ]; then
    corpora="$(mktemp -d)"
    trap 'rm -rf "$corpora"' EXIT
fi
mkdir -p "$FUZZ_DIR/findings" "$FUZZ_DIR/logs"

failed=0
for target in "${targets[@]}"; do
    mkdir -p "$corpora/$target"
    log="$FUZZ_DIR/logs/$target.log"
    status=0
    # A hang of ten seconds on one input is a finding too. The sanitizers'
    # reports end the run (UBSan's as well: -fno-sanitize-recover).
    "$FUZZ_DIR/${target}_fuzzer" -max_total_time="$seconds" -seed="${RV_FUZZ_SEED:-0}" -timeout=10 \
        -artifact_prefix="$FUZZ_DIR/findings/$target-" -print_final_stats=1 \
        "$corpora/$target" "$FUZZ_DIR/seeds/$target" >"$log" 2>&1 || status=$?
    seed="$(sed -n 's/^INFO: Seed: //p' "$log" | head -n 1)"
    runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)"
    if [ "$status" -eq 0 ]; then
        say "$target: no finding in ${seconds} s (seed ${seed:-?}, ${runs:-?} inputs)"
        continue
    fi
    failed=1
    echo "==> $target: FINDING (status $status, seed ${seed:-?}); the fuzzer's report:" >&2
    grep -E "ERROR: |runtime error|property does not hold|^SUMMARY" "$log" | head -n 20 >&2 || true
    artifact="$(sed -n 's/.*Test unit written to //p' "$log" | tail -n 1)"
    echo "==> the input that made it: ${artifact:-none written, see $log}" >&2
    echo "==> replay: $FUZZ_DIR/${target}_fuzzer ${artifact:-<input>}" >&2
done
exit "$failed"

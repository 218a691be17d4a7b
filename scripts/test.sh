#!/usr/bin/env bash
# Sets up the machine (scripts/setup_machine.sh), builds both architectures,
# fuzzes each parser of stored bytes natively for a few seconds
# (scripts/fuzz.sh, which sets up what it needs), then runs every test under
# Wine and Xvfb: the 32-bit build's suite, then the 64-bit build's, each in
# the tests' prefix of its build. After each suite's ctest summary come the
# known Wine gaps its tests met and any program that failed before its test
# runner began (rv_test_notes); a line per suite saying whether it passed is
# the last thing printed. Exits non-zero when a test fails or a fuzz target finds
# something.
# RV_ARCH=32 or RV_ARCH=64 builds and runs one architecture only.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
rv_answer_help "$@"

rv_setup_machine build
rv_build
status=0

# RV_FUZZ_SECONDS per target (0: none), from the seed corpus alone and with
# a fixed seed, so that each run tries the same inputs as far as it gets. A
# run of chosen tests (RV_TESTS) fuzzes only when RV_FUZZ_SECONDS is given.
# The targets are native programs: they run once, whatever RV_ARCH says.
fuzzSeconds="${RV_FUZZ_SECONDS:-3}"
[ -n "${RV_TESTS:-}" ] && [ -z "${RV_FUZZ_SECONDS:-}" ] && fuzzSeconds=0
if [ "$fuzzSeconds" != 0 ]; then
    say "fuzzing the parsers of stored bytes"
    RV_FUZZ_SEED="${RV_FUZZ_SEED:-1}" RV_FUZZ_FRESH=1 bash "$ROOT/scripts/fuzz.sh" "$fuzzSeconds" || status=1
fi

rv_start_display
summary=()
for arch in $RV_ARCH; do
    dir="$(rv_build_dir "$arch")"
    # Each build's tests in the prefix of that build: what one suite
    # registers never changes what the other starts from.
    rv_start_tests_prefix "$dir"
    say "running the $arch-bit tests ($dir)"
    # A program that fails has failed: it is not run again. RV_JOBS sets how
    # many run at once (default: one per core); RV_TESTS passes further
    # arguments to ctest, e.g. RV_TESTS="-R persistence" or RV_TESTS="-L config".
    suite=0
    # shellcheck disable=SC2086
    (cd "$dir" && ctest --output-on-failure -j "${RV_JOBS:-$(nproc)}" ${RV_TESTS:-}) || suite=$?
    rv_test_notes "$dir/Testing/Temporary/LastTest.log"
    if [ "$suite" = 0 ]; then
        summary+=("$arch-bit tests: passed")
    else
        summary+=("$arch-bit tests: FAILED (see above)")
        status=$suite
    fi
done
for line in "${summary[@]}"; do say "$line"; done
exit "$status"

#!/usr/bin/env bash
# Fuzzes the decoders and reply mappings with libFuzzer (clang), outside the test suite.
#
#   scripts/fuzz.sh [seconds per target] [target...]
#
# Builds build-fuzz with -fsanitize=fuzzer,address,undefined (less UBSan's function check, which
# clang 14 cannot emit with coroutines) and runs each target (all of them when none is named) for
# the given time (60 s by default), starting from its committed corpus in fuzz/corpus/<target>.
# New inputs go to build-fuzz/corpus/<target>; a crash is written to build-fuzz/crashes/<target>/
# and stops that target. Copy a crash into fuzz/corpus/<target> to keep it replayed by the test
# suite.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
shift || true
targets=("$@")
if [[ ${#targets[@]} -eq 0 ]]; then
    targets=(config ledger vault jenkins_replies bitbucket_replies jira_replies colour job_path reply_headers)
fi

scripts/install-deps.sh --fuzz
build_dir=build-fuzz
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELM_FUZZ=ON -DVELM_BUILD_TESTS=OFF \
    -DCMAKE_CXX_COMPILER=clang++-14
jobs=${FUZZ_BUILD_JOBS:-2}
cmake --build "$build_dir" -j "$jobs" --target "${targets[@]/#/fuzz_}"

status=0
for target in "${targets[@]}"; do
    corpus="$build_dir/corpus/$target"
    crashes="$build_dir/crashes/$target"
    mkdir -p "$corpus" "$crashes"
    echo "== $target: ${seconds}s"
    if ! QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 \
        "$build_dir/fuzz/fuzz_$target" -max_total_time="$seconds" -max_len=65536 -timeout=25 \
        -artifact_prefix="$crashes/" -print_final_stats=1 "$corpus" "fuzz/corpus/$target" \
        2>"$build_dir/fuzz_$target.log"; then
        echo "   CRASH: see $build_dir/fuzz_$target.log and $crashes" >&2
        status=1
    fi
    grep -E '^stat::number_of_executed_units|^stat::new_units_added' "$build_dir/fuzz_$target.log" | sed 's/^/   /'
done
exit $status

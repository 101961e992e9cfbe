#!/usr/bin/env bash
# Builds the Release tree (build-release) and runs every benchmark: each bench_* executable under
# build-release/bench (see bench/README.md). Prints one table, every figure beside its reference
# from the same run, and writes all figures to one JSON file.
#   scripts/bench.sh [--quick] [--json <file>]   (default file: build-release/bench-results.json)
set -euo pipefail
cd "$(dirname "$0")/.."

quick=()
json=build-release/bench-results.json
while [[ $# -gt 0 ]]; do
    case "$1" in
        --quick) quick=(--quick) ;;
        --json) json="$2"; shift ;;
        *) echo "usage: scripts/bench.sh [--quick] [--json <file>]" >&2; exit 2 ;;
    esac
    shift
done

scripts/install-deps.sh
command -v curl >/dev/null || { echo "bench: curl is needed as the connectors' reference" >&2; exit 1; }
build_dir=build-release
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELM_BUILD_TESTS=OFF >/dev/null
cmake --build "$build_dir" -j "$(nproc)"

results="$build_dir/bench-results"
rm -rf "$results"
mkdir -p "$results"
export QT_QPA_PLATFORM=offscreen
mapfile -t benches < <(find "$build_dir/bench" -type f -name 'bench_*' -perm -u+x -not -path '*/CMakeFiles/*' | sort)
[[ ${#benches[@]} -gt 0 ]] || { echo "bench: no bench_* executables in $build_dir/bench" >&2; exit 1; }
start=$SECONDS
for bench in "${benches[@]}"; do
    name=$(basename "$bench")
    echo "== $name"
    began=$SECONDS
    if ! "$bench" "${quick[@]}" --json "$results/$name.json"; then
        echo "bench: $name failed" >&2
        # The summary names it among the failed ones.
        [[ -s "$results/$name.json" ]] || echo "{\"bench\": \"$name\", \"succeeded\": false}" >"$results/$name.json"
    fi
    echo "   ($((SECONDS - began)) s)"
done
echo
echo "== all benchmarks ($((SECONDS - start)) s)"
"$build_dir/bench/support/velm-bench-summary" --json "$json" "$results"/*.json

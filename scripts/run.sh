#!/usr/bin/env bash
# Builds Velm and launches it. With no arguments it starts in demo mode, against the local service
# emulator (velm-sandbox, which velm starts as its child process; add --dataset scale for 600
# repositories, 1,000 jobs and 500 issues); pass --real to use the services configured in
# ~/.korvane/config.json. The Release tree is the one scripts/bench.sh uses.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
build_dir=build-release
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELM_BUILD_TESTS=OFF
cmake --build "$build_dir" -j "$(nproc)" --target velm velm-sandbox

if [[ "${1:-}" == "--real" ]]; then
    exec "$build_dir/src/app/velm"
fi
exec "$build_dir/src/app/velm" --demo "$@"

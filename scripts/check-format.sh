#!/usr/bin/env bash
# Fails when a tracked C++ source differs from what .clang-format makes of it.
# `cmake --build <dir> --target format` (or clang-format -i) fixes the files.
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v clang-format >/dev/null 2>&1; then
    if [[ $(id -u) -eq 0 ]]; then
        apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq clang-format
    else
        echo "clang-format is missing. Run as root: apt-get update && apt-get install -y clang-format" >&2
        exit 1
    fi
fi
git ls-files -z 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'tools/*.cpp' 'tools/*.h' 'bench/*.cpp' 'bench/*.h' |
    xargs -0 clang-format --dry-run --Werror
echo "format: all sources match .clang-format"

#!/usr/bin/env bash
# Fails when a tracked C++ source differs from what .clang-format makes of it.
# `cmake --build <dir> --target format` (or clang-format -i) fixes the files.
set -euo pipefail
cd "$(dirname "$0")/.."

# clang-format is among the packages scripts/install-deps.sh installs.
if ! command -v clang-format >/dev/null 2>&1; then
    scripts/install-deps.sh
    command -v clang-format >/dev/null 2>&1 || {
        echo "format: clang-format is missing although scripts/install-deps.sh ran; it should install the package clang-format" >&2
        exit 1
    }
fi
git ls-files -z 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'tools/*.cpp' 'tools/*.h' 'bench/*.cpp' 'bench/*.h' \
    'fuzz/*.cpp' 'fuzz/*.h' |
    xargs -0 clang-format --dry-run --Werror
echo "format: all sources match .clang-format"

#!/usr/bin/env bash
# Builds Velm's Debian package from the Release tree (build-release, the tree scripts/bench.sh
# builds) into build-release/bundle, the build-output folder the update service installs from.
# Prints the package's path: the only line on standard output (the build reports on standard error).
#   scripts/package.sh
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
build_dir=build-release
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELM_BUILD_TESTS=OFF >/dev/null
cmake --build "$build_dir" -j "$(nproc)" --target velm velm-sandbox velm-icons >&2
log=$(cd "$build_dir" && cpack -G DEB)
# "CPack: - package: <path> generated."
package=$(sed -n 's/^CPack: - package: \(.*\) generated\.$/\1/p' <<<"$log")
if [[ -z "$package" || ! -f "$package" ]]; then
    echo "$log" >&2
    echo "package: cpack made no package" >&2
    exit 1
fi
echo "$package"

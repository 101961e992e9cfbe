#!/usr/bin/env bash
# Installs the Debian 12 packages Velm needs to build, test and run, when any is missing.
# `--fuzz` adds the compiler scripts/fuzz.sh builds with (not needed for the test suite).
# `--list` prints the packages, one a line, and installs nothing (scripts/check-deps.sh reads it).
#   scripts/install-deps.sh [--fuzz] [--list]
set -euo pipefail

packages=(build-essential cmake ninja-build ccache pkg-config
          qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6svg6 qt6-httpserver-dev qcoro-qt6-dev
          libssl-dev libarchive-dev libsecret-1-dev libsecret-1-0 dbus gnome-keyring
          libsecret-tools fonts-noto-color-emoji curl clang-format git
          librsvg2-bin appstream desktop-file-utils dpkg-dev file xvfb xauth at-spi2-core python3-pyatspi)
fuzz=false
list=false
for argument in "$@"; do
    case "$argument" in
        --fuzz) fuzz=true ;;
        --list) list=true ;;
        *) echo "usage: scripts/install-deps.sh [--fuzz] [--list]" >&2; exit 2 ;;
    esac
done
if $fuzz; then
    packages+=(clang-14)
fi
if $list; then
    printf '%s\n' "${packages[@]}"
    exit 0
fi

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

if [[ $(id -u) -eq 0 ]]; then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
    echo "Missing packages. Run as root:" >&2
    echo "  apt-get update && apt-get install -y ${missing[*]}" >&2
    exit 1
fi

#!/usr/bin/env bash
# Installs Velm's Debian package on this machine, checks the installation and removes it again.
# Meant for a throw-away machine (CI); needs root, and refuses when velm is installed already.
#   scripts/check-package.sh <velm_*.deb>
# Checks, in order:
#   1. the package declares the Qt libraries, the SVG plugins, the emoji font and D-Bus, and its
#      desktop entry, metainfo and icons pass desktop-file-validate and appstreamcli (no network);
#   2. apt installs it with its dependencies, and every file is in place;
#   3. the installed velm shows its window on a virtual X display (plain and --demo), every
#      library it loaded belongs to a package it depends on, and velm-sandbox answers;
#   4. dpkg -r removes every file the package installed.
set -euo pipefail

fail()
{
    echo "check-package: $*" >&2
    exit 1
}

[[ $# -eq 1 && -f "$1" ]] || fail "usage: scripts/check-package.sh <velm_*.deb>"
[[ $(id -u) -eq 0 ]] || fail "installing the package needs root"
deb=$(realpath "$1")
name=$(dpkg-deb --field "$deb" Package)
[[ "$name" == velm ]] || fail "$deb is the package \"$name\", not velm"
if dpkg-query -W -f='${Status}' velm 2>/dev/null | grep -q 'ok installed'; then
    fail "velm is installed on this machine already; remove it first (dpkg -r velm)"
fi

work=$(mktemp -d)
installed=false
cleanup()
{
    if $installed; then
        dpkg -r velm >/dev/null 2>&1 || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

app_id=app.velm.console
icon_sizes=(16 22 24 32 48 64 128 256 512)
expected=(/usr/bin/velm /usr/bin/velm-sandbox
          "/usr/share/applications/$app_id.desktop"
          "/usr/share/metainfo/$app_id.metainfo.xml"
          "/usr/share/icons/hicolor/scalable/apps/$app_id.svg"
          /usr/share/doc/velm/LICENSE.icons)
for size in "${icon_sizes[@]}"; do
    expected+=("/usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png")
done

echo "== package: $deb"
depends=$(dpkg-deb --field "$deb" Depends)
echo "Depends: $depends"
for needed in libqt6core6 libqt6gui6 libqt6widgets6 libqt6network6 libqt6dbus6 libqt6svg6 \
              fonts-noto-color-emoji dbus; do
    grep -Eq "(^|, )$needed( |,|$)" <<<"$depends" || fail "the package does not depend on $needed"
done
dpkg-deb -x "$deb" "$work/root"
desktop-file-validate "$work/root/usr/share/applications/$app_id.desktop" ||
    fail "desktop-file-validate refuses the desktop entry"
appstreamcli validate-tree --no-net "$work/root" || fail "appstreamcli refuses the installed tree"
grep -q '^Actions=demo;$' "$work/root/usr/share/applications/$app_id.desktop" &&
    grep -q '^Exec=velm --demo$' "$work/root/usr/share/applications/$app_id.desktop" ||
    fail "the desktop entry has no demo action"

echo "== install"
installed=true
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$deb" >"$work/apt.log" 2>&1 ||
    { cat "$work/apt.log" >&2; fail "apt-get could not install the package"; }
dpkg-query -W -f='${Status}' velm | grep -q 'install ok installed' || fail "dpkg does not list velm as installed"
for file in "${expected[@]}"; do
    [[ -f "$file" ]] || fail "$file is missing"
done
for program in /usr/bin/velm /usr/bin/velm-sandbox; do
    [[ -x "$program" ]] || fail "$program is not executable"
done
for size in "${icon_sizes[@]}"; do
    png="/usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png"
    file -b "$png" | grep -q "^PNG image data, $size x $size," || fail "$png is not a ${size}x$size PNG"
done
dpkg -L velm | sort >"$work/files"

# Every package velm depends on, directly or through other dependencies.
apt-cache depends --recurse --installed --no-recommends --no-suggests --no-conflicts --no-breaks \
    --no-replaces --no-enhances velm | grep -v '^ ' | sed 's/:.*//' | sort -u >"$work/closure"

alternative_path()
{
    if [[ "$1" == /usr/* ]]; then
        echo "${1#/usr}"
    else
        echo "/usr$1"
    fi
}

# Runs the installed velm on a fresh virtual X display with its own session bus and home, and
# checks that it painted its window and that every library it loaded comes from the closure.
launch()
{
    local label=$1
    shift
    local home="$work/home-$label"
    mkdir -p "$home"
    local output
    output=$(env -i PATH=/usr/bin:/bin HOME="$home" LANG=C.UTF-8 \
        timeout 120 xvfb-run -a -s "-screen 0 1440x900x24" \
        dbus-run-session -- env LD_DEBUG=libs,files LD_DEBUG_OUTPUT="$work/ld-$label" \
        /usr/bin/velm "$@" --quit-after-first-paint 2>"$work/stderr-$label") ||
        { cat "$work/stderr-$label" >&2; fail "velm${*:+ $*} did not finish ($label)"; }
    grep -q '^first-paint [0-9]' <<<"$output" ||
        { cat "$work/stderr-$label" >&2; fail "velm${*:+ $*} never painted its window ($label)"; }
    echo "velm${*:+ $*} painted its window: $output"

    # The loader's trace names every library it tried by path (tries that failed name files that
    # do not exist) and every plugin Qt opened.
    local library alternative owners owner known missing=0
    local libraries=() names=()
    for library in $(sed -n -e 's/.*trying file=\(\/.*\)$/\1/p' -e 's/.*calling init: \(\/.*\)$/\1/p' \
        -e 's/.*file=\(\/[^ ]*\) \[[0-9]*\];  dynamically loaded by .*/\1/p' "$work/ld-$label".* | sort -u); do
        [[ -f "$library" ]] || continue
        libraries+=("$library")
        # Debian lists a library under /lib or /usr/lib; the loader may name the other.
        names+=("$library" "$(alternative_path "$library")")
    done
    [[ ${#libraries[@]} -gt 0 ]] || fail "the loader's trace names no library ($label)"
    # One query for all: "<package>[:<arch>][, <package>...]: <path>" per path dpkg knows.
    dpkg -S "${names[@]}" >"$work/owners-$label" 2>/dev/null || true
    for library in "${libraries[@]}"; do
        alternative=$(alternative_path "$library")
        owners=$(awk -F': ' -v a="$library" -v b="$alternative" '$2 == a || $2 == b { print $1; exit }' \
            "$work/owners-$label")
        if [[ -z "$owners" ]]; then
            echo "velm loaded $library, which no package owns" >&2
            missing=1
            continue
        fi
        known=0
        for owner in ${owners//,/ }; do
            owner=${owner%%:*}
            if [[ "$owner" == velm ]] || grep -qx "$owner" "$work/closure"; then
                known=1
            fi
        done
        if [[ $known -eq 0 ]]; then
            echo "velm loaded $library from $owners, which velm does not depend on" >&2
            missing=1
        fi
    done
    [[ $missing -eq 0 ]] || fail "the package lacks dependencies ($label)"
    echo "  the ${#libraries[@]} libraries it loaded all come from velm's dependencies"
}

echo "== launch"
launch plain
launch demo --demo

output=$(timeout 5 /usr/bin/velm-sandbox --port 0 || true)
grep -q '^Data set: seeded$' <<<"$output" && grep -q 'http://127\.0\.0\.1:[0-9]' <<<"$output" ||
    fail "velm-sandbox did not announce its addresses: $output"
echo "velm-sandbox answers"

echo "== remove"
dpkg -r velm >"$work/remove.log" 2>&1 || { cat "$work/remove.log" >&2; fail "dpkg -r velm failed"; }
installed=false
status=$(dpkg-query -W -f='${Status}' velm 2>/dev/null || true)
[[ -z "$status" || "$status" == *not-installed* ]] || fail "velm is still known to dpkg after removal: $status"
left=0
while IFS= read -r path; do
    # Folders such as /usr/bin stay; a file or link of the package must not.
    if [[ -e "$path" || -L "$path" ]] && [[ ! -d "$path" ]]; then
        echo "left after removal: $path" >&2
        left=1
    fi
done <"$work/files"
[[ ! -d /usr/share/doc/velm ]] || { echo "left after removal: /usr/share/doc/velm" >&2; left=1; }
[[ $left -eq 0 ]] || fail "the removal left files behind"
echo "removed cleanly"

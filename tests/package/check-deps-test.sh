#!/usr/bin/env bash
# Runs scripts/check-deps.sh on copies of this tree, each with one dependency gap made on purpose,
# and checks that it names exactly that gap (and passes on the unchanged copy). Needs the packages
# of scripts/install-deps.sh installed, as scripts/check-deps.sh does.
#   tests/package/check-deps-test.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
source_dir=$PWD

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The tree without its build folders, as a clean checkout has it.
mkdir "$work/pristine"
tar -C "$source_dir" --exclude='./build*' --exclude=./.git --exclude=./.cache -cf - . | tar -x -C "$work/pristine"

failures=0
fail()
{
    echo "check-deps-test: $*" >&2
    failures=$((failures + 1))
}

# Removes one package from the copy's scripts/install-deps.sh list, and checks that it went.
leave_out()
{
    sed -i -E "/^packages=\(/,/\)/ s/([( ])$1([ )]|\$)/\1\2/" scripts/install-deps.sh
    if scripts/install-deps.sh --list | grep -qx -- "$1"; then
        echo "could not take $1 out of the list"
        return 1
    fi
}

# The file through which dpkg knows the library CMake links for libarchive.
archive_library=$(dpkg -L libarchive-dev | grep -E '/libarchive\.so$' | head -n 1)

# <name>|<change to the copy>|<expected exit status>|<expected lines, one a line>
# An empty expectation for a passing case means the single success line.
cases=(
    "unchanged||0|"
    "a library's package left out|leave_out libarchive-dev|1|check-deps: LibArchive_LIBRARY=$archive_library needs package libarchive-dev, which scripts/install-deps.sh does not install"
    "a program's package left out|leave_out clang-format|1|check-deps: CLANG_FORMAT_PROGRAM=$(type -P clang-format) needs package clang-format, which scripts/install-deps.sh does not install
check-deps: program clang-format=$(type -P clang-format) needs package clang-format, which scripts/install-deps.sh does not install"
    "a test starts a program the list lacks; the list names one that is not installed|mkdir tests/extra && printf '%s\n' '#include <QProcess>' 'void f(QProcess& helper)' '{ helper.start(QStringLiteral(\"velm-missing-helper\"), {}); }' >tests/extra/tst_extra.cpp && echo velm-missing-tool >>scripts/runtime-programs.txt|1|check-deps: tests/extra/tst_extra.cpp:3 starts velm-missing-helper, which scripts/runtime-programs.txt does not list
check-deps: program velm-missing-tool (scripts/runtime-programs.txt) is not installed; add the package that provides it to scripts/install-deps.sh"
    "a listed package is not installed|sed -i 's/^packages=(/packages=(velm-no-such-package /' scripts/install-deps.sh|1|check-deps: scripts/install-deps.sh lists packages that are not installed here; run it first: velm-no-such-package"
)

number=0
for case in "${cases[@]}"; do
    IFS='|' read -r name change expected_status expected <<<"$case"
    # The expected lines follow the third "|" and may span lines.
    expected=${case#*|*|*|}
    number=$((number + 1))
    copy="$work/copy-$number"
    cp -a "$work/pristine" "$copy"
    if ! (cd "$copy" && eval "$change") >"$work/change.log" 2>&1; then
        fail "$name: the change to the copy failed: $(cat "$work/change.log")"
        continue
    fi
    status=0
    "$copy/scripts/check-deps.sh" >"$work/out" 2>&1 || status=$?
    rm -rf "$copy"
    if [[ "$status" != "$expected_status" ]]; then
        fail "$name: exit status $status, expected $expected_status; it printed:"
        cat "$work/out" >&2
        continue
    fi
    if [[ -z "$expected" ]]; then
        if ! [[ $(wc -l <"$work/out") -eq 1 ]] ||
           ! grep -qE '^check-deps: the [0-9]+ files, folders and programs .* all come from packages scripts/install-deps.sh installs$' "$work/out"; then
            fail "$name: expected the single success line; it printed:"
            cat "$work/out" >&2
            continue
        fi
    elif ! diff <(sort <<<"$expected") <(sort "$work/out") >"$work/diff"; then
        fail "$name: the output differs from the expected lines (< expected, > printed):"
        cat "$work/diff" >&2
        continue
    fi
    echo "check-deps-test: $name: ok"
done

if [[ $failures -gt 0 ]]; then
    echo "check-deps-test: $failures of ${#cases[@]} cases failed" >&2
    exit 1
fi
echo "check-deps-test: all ${#cases[@]} cases pass"

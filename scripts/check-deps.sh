#!/usr/bin/env bash
# Fails when building, testing or packaging Velm uses a Debian package that scripts/install-deps.sh
# does not install. A package counts as installed by it when the script lists it, when a listed
# package needs it (Depends and Pre-Depends, followed through), or when it is essential.
# Checked, against what is installed on this machine (so run scripts/install-deps.sh first):
#   - every file and folder CMake found when configuring the test build (scripts/test.sh) and the
#     package build (scripts/package.sh): the FILEPATH and PATH entries of their CMakeCache.txt,
#     that is libraries, include folders, package configuration folders and programs;
#   - the programs started by name at run time, listed in scripts/runtime-programs.txt; a program a
#     test starts through QProcess that the list does not name fails the check as well.
# Prints one line per problem and exits with 1, else prints one line.
#   scripts/check-deps.sh
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD
installer=scripts/install-deps.sh
runtime_list=scripts/runtime-programs.txt

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

problems=()
problem()
{
    problems+=("check-deps: $*")
}

# What install-deps.sh installs, and everything that comes with it.
"$installer" --list >"$work/listed"
[[ -s "$work/listed" ]] || { echo "check-deps: $installer --list printed no package" >&2; exit 1; }
dpkg-query -W -f='${db:Status-Status}\t${Package}\t${Essential}\t${Provides}\t${Depends}\t${Pre-Depends}\n' \
    >"$work/installed"
not_installed=$(awk -F'\t' 'FNR == NR { listed[$0] = 1; next }
                            $1 == "installed" { delete listed[$2] }
                            END { for (p in listed) print p }' "$work/listed" "$work/installed" | sort)
if [[ -n "$not_installed" ]]; then
    echo "check-deps: $installer lists packages that are not installed here; run it first: ${not_installed//$'\n'/ }" >&2
    exit 1
fi
# The closure of the listed and the essential packages over Depends and Pre-Depends (Recommends
# are not installed). In "a | b" the first alternative installed here is the one followed; a
# virtual package stands for every installed package that provides it.
awk -F'\t' '
    function bare(name)
    {
        sub(/^[ \t]+/, "", name)
        sub(/[ \t(\[<].*$/, "", name)   # version, architecture and profile restrictions
        sub(/:.*$/, "", name)           # :any, :native, :amd64
        return name
    }
    function add(name)
    {
        if (!(name in seen)) {
            seen[name] = 1
            queue[++queued] = name
        }
    }
    FNR == NR { wanted[$0] = 1; next }
    $1 == "installed" {
        installed[$2] = 1
        if ($3 == "yes")
            wanted[$2] = 1
        depends[$2] = depends[$2] "," $5 "," $6
        count = split($4, provided, ",")
        for (i = 1; i <= count; i++)
            if ((name = bare(provided[i])) != "")
                providers[name] = providers[name] " " $2
    }
    END {
        for (name in wanted)
            if (name in installed)
                add(name)
        for (next_one = 1; next_one <= queued; next_one++) {
            clauses = split(depends[queue[next_one]], clause, ",")
            for (c = 1; c <= clauses; c++) {
                alternatives = split(clause[c], alternative, "|")
                for (a = 1; a <= alternatives; a++) {
                    name = bare(alternative[a])
                    if (name in installed) {
                        add(name)
                        break
                    }
                    if (name in providers) {
                        count = split(providers[name], provider, " ")
                        for (p = 1; p <= count; p++)
                            add(provider[p])
                        break
                    }
                }
            }
        }
        for (name in seen)
            print name
    }' "$work/listed" "$work/installed" >"$work/covered"
declare -A covered=()
while read -r package; do
    covered[$package]=1
done <"$work/covered"

# Debian 12 merged /bin, /sbin and /lib* into /usr; dpkg knows each file under one of the names.
usr_alias()
{
    case "$1" in
        /usr/bin/* | /usr/sbin/* | /usr/lib/* | /usr/lib32/* | /usr/lib64/* | /usr/libx32/*) echo "${1#/usr}" ;;
        /bin/* | /sbin/* | /lib/* | /lib32/* | /lib64/* | /libx32/*) echo "/usr$1" ;;
    esac
}

# Items to account for: a label ("<cache entry>=<path>" or "program <name>=<path>") and the files
# whose packages stand for it, one a line; a folder is covered when one of its files is.
labels=()
lookups=()
add_item()
{
    labels+=("$1")
    lookups+=("$2")
}
add_path()
{
    local label=$1 path=$2 entry=$3 files=
    if [[ -d "$path" ]]; then
        # A package configuration folder stands for its package; any other folder by the files in
        # it (a folder of its own, or one many packages share, such as /usr/include).
        if [[ "$entry" == *_DIR ]]; then
            files=$(find "$path" -maxdepth 1 -type f \( -name '*Config.cmake' -o -name '*-config.cmake' \) | sort)
        fi
        [[ -n "$files" ]] || files=$(find "$path" -maxdepth 1 -type f | sort)
        [[ -n "$files" ]] || files=$(find "$path" -type f -print -quit)
        if [[ -z "$files" ]]; then
            problem "$label is a folder without a file in it, so no package can stand for it"
            return
        fi
    else
        files=$path
    fi
    add_item "$label" "$files"
}

# Both configurations, each in a throw-away tree.
configure()
{
    local name=$1
    shift
    local build_dir="$work/$name"
    if ! cmake -S "$source_dir" -B "$build_dir" "$@" >"$work/$name.log" 2>&1; then
        cat "$work/$name.log" >&2
        echo "check-deps: configuring the $name build failed (above); a package may be missing from $installer" >&2
        exit 1
    fi
    local entry value
    while IFS= read -r line; do
        entry=${line%%:*}
        value=${line#*=}
        case "$entry" in
            # Where an installation goes, not something the build uses.
            CMAKE_INSTALL_*) continue ;;
        esac
        [[ "$value" == /* && "$value" != *-NOTFOUND && -e "$value" ]] || continue
        [[ "$value/" == "$source_dir/"* || "$value/" == "$work/"* ]] && continue
        # A library no target links was looked up by a find module as an option and happened to
        # be on this machine (OpenGL's GLU and EGL, for one); the build does not use it.
        if [[ "$value" =~ \.(so(\.[0-9.]+)?|a)$ ]] && ! grep -qF -- "$value" "$build_dir/build.ninja"; then
            continue
        fi
        printf '%s\t%s\n' "$entry" "$value"
    done < <(grep -E '^[A-Za-z0-9_.+-]+:(FILEPATH|PATH)=' "$build_dir/CMakeCache.txt") >>"$work/entries"
}
: >"$work/entries"
configure tests -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELM_SANITIZE=ON -DVELM_BUILD_TESTS=ON
configure package -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELM_BUILD_TESTS=OFF
while IFS=$'\t' read -r entry value; do
    add_path "$entry=$value" "$value" "$entry"
done < <(sort -u "$work/entries")

# The programs started at run time, and the check that the tests start none the list leaves out.
declare -A runtime=()
while read -r program _; do
    [[ -z "$program" || "$program" == \#* ]] && continue
    runtime[$program]=1
    if path=$(type -P "$program"); then
        add_item "program $program=$path" "$path"
    else
        problem "program $program ($runtime_list) is not installed; add the package that provides it to $installer"
    fi
done <"$runtime_list"
while IFS=: read -r file line program; do
    [[ -n "${runtime[$program]:-}" ]] ||
        problem "$file:$line starts $program, which $runtime_list does not list"
done < <(grep -rnoE --include='*.cpp' --include='*.h' \
             '(start|startDetached|execute|setProgram|findExecutable)\(((QStringLiteral|QLatin1String|QString)\()?"[^"/]+"' tests |
         sed -E 's/^([^:]*):([0-9]*):.*\("([^"]*)"$/\1:\2:\3/')

# Every name under which dpkg may know each file, then one query for all of them.
declare -A names_of=()
for files in "${lookups[@]}"; do
    while IFS= read -r file; do
        [[ -n "${names_of[$file]:-}" ]] && continue
        real=$(realpath -- "$file")
        names=$(printf '%s\n' "$file" "$real" "$(usr_alias "$file")" "$(usr_alias "$real")" | awk 'NF && !seen[$0]++')
        names_of[$file]=$names
    done <<<"$files"
done
declare -A owners=()
if [[ ${#names_of[@]} -gt 0 ]]; then
    # "<package>[:<arch>][, <package>...]: <path>" for each path dpkg knows.
    while IFS= read -r line; do
        [[ "$line" == "diversion by "* ]] && continue
        path="/${line#*: /}"
        packages=${line%%: /*}
        packages=${packages//,/ }
        owners[$path]=$(for package in $packages; do echo "${package%%:*}"; done | sort -u | tr '\n' ' ')
    done < <(printf '%s\n' "${names_of[@]}" | sort -u | xargs -d '\n' dpkg -S 2>/dev/null || true)
fi

for i in "${!labels[@]}"; do
    label=${labels[$i]}
    needed=
    ok=false
    while IFS= read -r file; do
        found=
        while IFS= read -r name; do
            found=${owners[$name]:-}
            [[ -n "$found" ]] && break
        done <<<"${names_of[$file]}"
        [[ -n "$found" ]] || continue
        for package in $found; do
            [[ -n "${covered[$package]:-}" ]] && ok=true
        done
        $ok && break
        [[ -n "$needed" ]] || needed=$found
    done <<<"${lookups[$i]}"
    $ok && continue
    if [[ -z "$needed" ]]; then
        problem "$label belongs to no Debian package, so $installer cannot provide it"
    else
        needed=${needed% }
        needed=${needed// / or }
        problem "$label needs package $needed, which $installer does not install"
    fi
done

if [[ ${#problems[@]} -gt 0 ]]; then
    printf '%s\n' "${problems[@]}" >&2
    exit 1
fi
echo "check-deps: the ${#labels[@]} files, folders and programs the build, the tests and the package use all come from packages $installer installs"

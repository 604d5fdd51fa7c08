#!/bin/sh
# Installs the build into a temporary folder as `make install` does (prefix /usr/local, stripped) and checks what
# the desktop and the dynamic loader find there: valid desktop entry and metainfo, the files the program needs
# (Packaging/installed-files), the launcher, programs and libraries that run from where they lie, and no path of
# the build or the sources in any file.
# Usage: check-install.sh <build folder> <source folder> [yes|no: search for their paths, yes when not given]
set -eu
build=$1
source=$2
search_paths=${3:-yes}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
DESTDIR="$work/root" cmake --install "$build" --prefix /usr/local --strip >"$work/install.log"
root="$work/root/usr/local"
id=com.norvane.AerloOffline
status=0
fail() {
    echo "FAIL: $*" >&2
    status=1
}

desktop-file-validate "$root/share/applications/$id.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$root/share/metainfo/$id.metainfo.xml" >"$work/appstream.log" 2>&1 \
    || { cat "$work/appstream.log" >&2; fail "appstreamcli validate"; }
while read -r file; do
    [ -s "$root/$file" ] || fail "missing $file"
done <"$source/Packaging/installed-files"
[ "$(readlink -f "$root/bin/aerlo")" = "$(readlink -f "$root/lib/aerlo/Aerlo.app/Contents/MacOS/Aerlo")" ] \
    || fail "bin/aerlo does not start the bundle's program"
# No path of the build or the sources in anything installed (a program found there would run whatever
# another user puts at that path later).
if [ "$search_paths" = yes ]; then
    for folder in "$(readlink -f "$build")" "$(readlink -f "$source")"; do
        grep -rlF "$folder" "$root" | sed "s|^|FAIL: names $folder: |" | grep . >&2 && status=1
    done
fi

# Every program and library: a run path relative to itself only (an empty entry is the working folder), none at
# all in the programs root runs, and each of our libraries found in the bundle.
elves=0
for file in $(find "$root" -type f -perm -u+x) $(find "$root" -name '*.so'); do
    [ "$(head -c 4 "$file" | od -An -c | tr -d ' ')" = "177ELF" ] || continue
    elves=$((elves + 1))
    readelf -d "$file" | sed -n 's/.*(\(RPATH\|RUNPATH\)).*\[\(.*\)\]/\2/p' | tr ':' '\n' >"$work/paths"
    case $file in
    */Library/LaunchServices/*) [ -s "$work/paths" ] && fail "$file runs as root and carries a run path" ;;
    esac
    while IFS= read -r path; do
        case $path in
        '$ORIGIN' | '$ORIGIN/'*) ;;
        *) fail "$file: run path \"$path\"" ;;
        esac
    done <"$work/paths"
    ldd "$file" >"$work/ldd" 2>&1 || true
    grep -q "not found" "$work/ldd" && fail "$file: $(grep 'not found' "$work/ldd" | tr -s ' \t' ' ')"
    grep -E 'libAerlo|libQVToolsKit' "$work/ldd" | grep -v "=> $work/root" && fail "$file: a library from elsewhere"
done
[ $elves -ge 12 ] || fail "only $elves programs and libraries installed"
exit $status

#!/bin/sh
# Checks a built package's file list: every file the installed program needs (Packaging/installed-files, under
# /usr), the launcher's link into the bundle, nothing outside the program's own places, and the display plugins
# among the dependencies; the parts root runs: the helper and keep-alive in /usr/libexec/aerlo without a run
# path, the bundle's links that lead to them, their unit and udev rule, the polkit action naming that helper, and
# the maintainer scripts; no path of the build or the sources in any file; and lintian with no error and no
# hardening tag. Usage: check-deb.sh <aerlo_*.deb>
set -eu
deb=$1
here=$(dirname "$0")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
fail() {
    echo "FAIL: $*" >&2
    status=1
}

dpkg-deb -c "$deb" | awk '{ $1 = $2 = $3 = $4 = $5 = ""; sub(/^ +/, ""); print }' >"$work/contents"
sed 's/ -> .*//; s|/$||' "$work/contents" >"$work/paths"
while read -r file; do
    grep -qxF "./usr/$file" "$work/paths" || fail "missing /usr/$file"
done <"$here/installed-files"
grep -qxF './usr/bin/aerlo -> ../lib/aerlo/Aerlo.app/Contents/MacOS/Aerlo' "$work/contents" \
    || fail "/usr/bin/aerlo is no link to the bundle's program"
grep -vE '^\./usr(/bin|/bin/aerlo|/lib|/lib/aerlo(/.*)?|/libexec|/libexec/aerlo(/.*)?|/lib/systemd(/system(/.*)?)?|/lib/udev(/rules\.d(/.*)?)?|/share|/share/applications(/.*)?|/share/icons(/hicolor(/.*)?)?|/share/metainfo(/.*)?|/share/polkit-1(/.*)?|/share/doc(/aerlo(/.*)?)?|/share/lintian(/overrides(/aerlo)?)?|/share/man(/man1(/aerlo\.1\.gz)?)?)?$|^\.$' \
    "$work/paths" | sed 's/^/FAIL: outside the program'"'"'s places: /' | grep . >&2 && status=1
dpkg-deb -f "$deb" Depends | grep -q 'qt6-qpa-plugins' || fail "the display plugins are no dependency"

# What runs as root.
label=com.norvane.AerloOffline.SMC.Helper
dpkg-deb -x "$deb" "$work/root"
dpkg-deb -e "$deb" "$work/control"
for program in "$label" keepalive; do
    file=$work/root/usr/libexec/aerlo/$program
    [ -f "$file" ] || fail "no /usr/libexec/aerlo/$program"
    readelf -d "$file" | grep -E '\((RPATH|RUNPATH)\)' && fail "/usr/libexec/aerlo/$program carries a run path"
    # Where the bundle's link leads once unpacked, not what it says.
    link=$work/root/usr/lib/aerlo/Aerlo.app/Contents/Library/LaunchServices/$program
    { [ -L "$link" ] && [ "$(readlink -f "$link")" = "$(readlink -f "$file")" ]; } ||
        fail "the bundle's $program does not lead to /usr/libexec/aerlo/$program"
    case $(readlink "$link") in /*) fail "the bundle's $program is an absolute link" ;; esac
done
grep -qxF "ExecStart=\"/usr/libexec/aerlo/$label\"" "$work/root/usr/lib/systemd/system/$label.service" \
    || fail "the unit does not run the packaged helper"
grep -q "SYSTEMD_WANTS.*$label.service" "$work/root/usr/lib/udev/rules.d/60-$label.rules" \
    || fail "no udev rule starts the unit"
grep -qF ">/usr/libexec/aerlo/$label<" "$work/root/usr/share/polkit-1/actions/$label.policy" \
    || fail "the polkit action does not name the packaged helper"
for script in postinst prerm postrm; do
    [ -x "$work/control/$script" ] || fail "no $script"
done
# No path of the build (the package's folder) or of the sources in any file.
for folder in "$(readlink -f "$(dirname "$deb")")" "$(readlink -f "$here/..")"; do
    grep -rlF "$folder" "$work/root" | sed "s|^|FAIL: names $folder: |" | grep . >&2 && status=1
done
lintian --display-info --tag-display-limit 0 "$deb" >"$work/lintian" 2>&1 || true
grep -E '^E: |hardening' "$work/lintian" | sed 's/^/FAIL: lintian: /' | grep . >&2 && status=1
[ $status = 0 ] && echo "$deb: $(wc -l <"$work/paths") entries, as expected"
exit $status

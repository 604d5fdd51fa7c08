#!/bin/sh
# The package's maintainer scripts on the system's own paths, as root in a mount namespace of its own (empty
# folders over /run, /var/lib, /var/log, /etc's unit and rule folders, /usr/local, /usr/libexec and
# /usr/lib/udev/rules.d; systemctl a recording one): the removal stops the keep-alive and helper by their pid
# files when the helper cannot run; an upgrade without systemd restarts the keep-alive as well as the helper
# on the new files; and an earlier install made without the package gives way, with or without systemd, only
# for files that are its own.
# Usage: maintainer-scripts.sh <packaging folder> <bundled helper (tests' build)> <installed helper> <keepalive>
#        <test daemon> <the package's udev rule> <client application>
set -u
if [ "${AERLO_IN_NAMESPACE:-}" != yes ]; then
  [ "$(id -u)" = 0 ] || { echo "needs root"; exit 77; }
  exec env AERLO_IN_NAMESPACE=yes unshare --mount --propagation private sh "$0" "$@"
fi
scripts=$(realpath "$1") bundled=$(realpath "$2") installed=$(realpath "$3") keepalive=$(realpath "$4")
daemon=$(realpath "$5") packaged_rule=$(realpath "$6") client=$(realpath "$7")
label=$(basename "$bundled")
work=$(mktemp -d)
for folder in /run /var/lib /var/log /etc/systemd/system /etc/udev/rules.d /usr/local /usr/libexec /usr/lib/udev/rules.d; do
  mkdir -p "$folder" && mount -t tmpfs none "$folder" || { echo "FAIL: cannot cover $folder"; exit 1; }
done
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# Every process of this namespace that runs a program of the covered folders is this test's.
finish() {
  namespace=$(readlink /proc/self/ns/mnt)
  for process in /proc/[0-9]*; do
    [ "$(readlink "$process/ns/mnt" 2>/dev/null)" = "$namespace" ] || continue
    case $(readlink "$process/exe" 2>/dev/null) in
    /usr/libexec/aerlo/* | /usr/local/libexec/aerlo/*) kill -KILL "${process#/proc/}" 2>/dev/null ;;
    esac
  done
  rm -rf "$work"
}
trap finish EXIT
run=/run/aerlo programs=/usr/libexec/aerlo local=/usr/local/libexec/aerlo
mkdir -p "$programs" "$run" /var/lib/aerlo "$work/bin"
# systemctl and deb-systemd-invoke record their arguments; "is-active" and "is-enabled" answer yes.
for tool in systemctl deb-systemd-invoke; do
  printf '#!/bin/sh\necho "%s $*" >>%s/systemctl.log\nexit 0\n' "$tool" "$work" >"$work/bin/$tool"
  chmod 755 "$work/bin/$tool"
done
PATH=$work/bin:$PATH
export PATH
cp "$packaged_rule" "/usr/lib/udev/rules.d/60-$label.rules"
echo '{}' >"/var/lib/aerlo/$label.plist"

# Waits until the pid file names a process that runs <program>; its pid.
process_of() {
  tries=0
  while [ $tries -lt 100 ]; do
    if [ -r "$1" ] && pid=$(cat "$1") && [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$2" ]; then
      echo "$pid"
      return 0
    fi
    sleep 0.05
    tries=$((tries + 1))
  done
  return 1
}
# A keep-alive <keepalive program> running <helper program>, as the system install starts it.
start_keepalive() {
  env -i PATH=/usr/bin:/bin AERLO_HELPER_INSTALL=system setsid -f "$1" --pid-file "$run/$label.pid" \
    --own-pid-file "$run/$label.keepalive.pid" --after-crash --restore "$2" </dev/null >/dev/null 2>&1
  keepalive_pid=$(process_of "$run/$label.keepalive.pid" "$1") || { fail "no keep-alive"; return 1; }
  helper_pid=$(process_of "$run/$label.pid" "$2") || { fail "no helper"; return 1; }
}
# Replaces a program's file, as dpkg does: a process that runs it then runs a deleted file.
replace() { cp "$2" "$1.new" && chmod 755 "$1.new" && mv "$1.new" "$1"; }
gone() { ! [ -e "/proc/$1" ] || [ "$(cut -d' ' -f3 "/proc/$1/stat")" = Z ]; }

# The package's programs.
cp "$keepalive" "$programs/keepalive"
cp "$daemon" "$programs/$label"

# An upgrade without systemd: the keep-alive and the helper run the new files.
if start_keepalive "$programs/keepalive" "$programs/$label"; then
  old_keepalive=$keepalive_pid old_helper=$helper_pid
  replace "$programs/keepalive" "$keepalive"
  replace "$programs/$label" "$daemon"
  sh "$scripts/postinst" configure 2.3.0 || fail "postinst failed on an upgrade"
  gone "$old_keepalive" || fail "the old keep-alive still runs: $(readlink "/proc/$old_keepalive/exe")"
  gone "$old_helper" || fail "the old helper still runs"
  new_keepalive=$(process_of "$run/$label.keepalive.pid" "$programs/keepalive") || fail "no keep-alive on the new file"
  process_of "$run/$label.pid" "$programs/$label" >/dev/null || fail "no helper on the new file"
fi

# The removal, with a helper that cannot run: its unit and pid files stop it all the same.
[ -n "${new_keepalive:-}" ] || start_keepalive "$programs/keepalive" "$programs/$label"
keepalive_pid=$(cat "$run/$label.keepalive.pid") helper_pid=$(cat "$run/$label.pid")
printf 'not a program\n' >"$work/broken"
replace "$programs/$label" "$work/broken"
mkdir -p /run/systemd/system
: >"$work/systemctl.log"
output=$(sh "$scripts/prerm" remove) || fail "prerm failed"
echo "$output"
gone "$keepalive_pid" || fail "the removal left the keep-alive running"
gone "$helper_pid" || fail "the removal left the helper running"
grep -qx "systemctl --system disable $label.service" "$work/systemctl.log" || fail "the removal did not disable the unit"
for file in "$run/$label.pid" "$run/$label.keepalive.pid" "/var/lib/aerlo/$label.plist"; do
  [ -e "$file" ] && fail "the removal left $file"
done
rmdir /run/systemd/system

# An earlier install made without the package, as its own install wrote it (the unit made under a temporary
# prefix, then moved to the system's paths).
earlier() {
  prefix=$work/prefix
  rm -rf "$prefix"
  mkdir -p "$prefix/run/systemd/system" "$prefix/usr/bin"
  printf '#!/bin/sh\n[ "$1" = restart ] && touch "%s/run/aerlo/%s.sock"\nexit 0\n' "$prefix" "$label" >"$prefix/usr/bin/systemctl"
  chmod 755 "$prefix/usr/bin/systemctl"
  "$bundled" --install-system --client "$client" --system-root "$prefix" >/dev/null || fail "the earlier install failed"
  sed "s|$prefix||g" "$prefix/etc/systemd/system/$label.service" >"/etc/systemd/system/$label.service"
  cp "$prefix/etc/udev/rules.d/60-$label.rules" /etc/udev/rules.d/
  mkdir -p "$local"
  cp "$installed" "$local/$label"
  cp "$keepalive" "$local/$label.keepalive"
  echo '{}' >"/var/lib/aerlo/$label.plist"
}

# With systemd: its unit stopped and disabled, its files gone, the package's unit started in its place.
earlier
echo 'ACTION=="add", RUN+="/bin/true"' >/etc/udev/rules.d/50-other.rules
mkdir -p /run/systemd/system
: >"$work/systemctl.log"
output=$(sh "$scripts/postinst" configure "") || fail "postinst failed after an earlier install"
echo "$output"
for file in "/etc/systemd/system/$label.service" "/etc/udev/rules.d/60-$label.rules" "$local/$label" "$local/$label.keepalive"; do
  [ -e "$file" ] && fail "the earlier install's $file is left"
  printf '%s\n' "$output" | grep -q "removed the helper installed without the package:.* $file" || fail "$file removed silently"
done
[ -e /etc/udev/rules.d/50-other.rules ] || fail "another rule was removed"
name=$label.service
grep -v ' is-' "$work/systemctl.log" >"$work/asked"
printf 'systemctl --system %s\n' "stop $name" "disable $name" daemon-reload "enable $name" "start $name" daemon-reload |
  cmp -s - "$work/asked" || fail "systemctl was asked: $(cat "$work/asked")"
rmdir /run/systemd/system

# A unit of the same name that is not the earlier install's own stays.
earlier
sed -i 's|^ExecStart=.*|ExecStart=/opt/other/helper|' "/etc/systemd/system/$label.service"
sh "$scripts/postinst" configure "" >/dev/null || fail "postinst failed"
[ -e "/etc/systemd/system/$label.service" ] || fail "a unit that is not the earlier install's was removed"
rm -f "/etc/systemd/system/$label.service"

# Without systemd: its keep-alive stopped, and the package's runs the package's helper in its place (the test
# daemon, with the earlier helper's usage text after its own bytes, for the earlier one).
earlier
{ cat "$daemon" && echo "usage: $label"; } >"$local/$label"
cp "$daemon" "$programs/$label"
if start_keepalive "$local/$label.keepalive" "$local/$label"; then
  old_keepalive=$keepalive_pid old_helper=$helper_pid
  sh "$scripts/postinst" configure "" >/dev/null || fail "postinst failed after an earlier install without systemd"
  gone "$old_keepalive" || fail "the earlier keep-alive still runs"
  gone "$old_helper" || fail "the earlier helper still runs"
  process_of "$run/$label.keepalive.pid" "$programs/keepalive" >/dev/null || fail "the package's keep-alive does not run"
  process_of "$run/$label.pid" "$programs/$label" >/dev/null || fail "the package's helper does not run"
  [ -e "$local" ] && fail "$local is left"
fi

[ "$failures" -eq 0 ] || exit 1
echo "the maintainer scripts stop, restart and take over"

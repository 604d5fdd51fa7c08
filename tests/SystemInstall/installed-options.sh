#!/bin/sh
# The helper as `make install` and the package install it has no option or variable that moves the system
# layout or chooses the SMC back end, whoever runs it as root: a caller through doas (neither PKEXEC_UID nor
# SUDO_UID set) or a sudo rule with SETENV (either forged) gets "--system-root" and "--smc" refused as
# unknown, and AERLO_SYSTEM_ROOT, AERLO_HELPER_INSTALL, AERLO_ROOT and AERLO_SMC change nothing. It runs as root
# in a mount namespace of its own, with empty folders over the system's /run, /var/lib, /var/log, /etc's unit
# and rule folders and /usr/local.
# Usage: installed-options.sh <installed build of the helper> <client application>
set -u
installed=$(realpath "$1") client=$(realpath "$2")
label=$(basename "$installed")
if [ "${AERLO_IN_NAMESPACE:-}" != yes ]; then
  if [ "$(id -u)" = 0 ]; then
    exec env AERLO_IN_NAMESPACE=yes unshare --mount --propagation private sh "$0" "$@"
  fi
  unshare --user --map-root-user --mount true 2>/dev/null || { echo "needs root or user namespaces"; exit 77; }
  exec env AERLO_IN_NAMESPACE=yes unshare --user --map-root-user --mount sh "$0" "$@"
fi
for folder in /run /var/lib /var/log /etc/systemd/system /etc/udev/rules.d /usr/local; do
  [ -d "$folder" ] && { mount -t tmpfs none "$folder" || { echo "FAIL: cannot cover $folder"; exit 1; }; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# A system root of the caller's, with a systemctl that leaves a mark.
planted=$work/planted
mkdir -p "$planted/usr/bin" "$planted/run/systemd/system"
printf '#!/bin/sh\ntouch %s/ran\n' "$work" >"$planted/usr/bin/systemctl"
chmod 755 "$planted/usr/bin/systemctl"
before=$(find "$planted" | sort)

# doas: neither variable; SETENV: either forged.
for caller in "-u PKEXEC_UID -u SUDO_UID" "-u PKEXEC_UID SUDO_UID=0" "-u SUDO_UID PKEXEC_UID=0" "-u PKEXEC_UID SUDO_UID="; do
  for options in "--system-root $planted" "--smc socket:$planted/smc.sock" "--smc applesmc"; do
    # shellcheck disable=SC2086
    env $caller "$installed" --install-system --client "$client" $options 2>"$work/err"
    status=$?
    [ $status = 64 ] || fail "$caller: --install-system $options ended with $status"
    grep -qx "usage: $label --install-system --client <application>" "$work/err" ||
      fail "$caller: $options not refused as unknown: $(cat "$work/err")"
  done
  # shellcheck disable=SC2086
  env $caller "$installed" --uninstall-system --system-root "$planted" 2>"$work/err"
  [ $? = 64 ] || fail "$caller: --uninstall-system took a system root"
  grep -qx "usage: $label --uninstall-system" "$work/err" || fail "$caller: $(cat "$work/err")"
done

# The variables of the build the tests run, set by the caller: the system's layout all the same.
seams="AERLO_SYSTEM_ROOT=$planted AERLO_HELPER_INSTALL=stand-in AERLO_ROOT=$planted AERLO_SMC=socket:$planted/smc.sock"
# shellcheck disable=SC2086
env -u PKEXEC_UID -u SUDO_UID $seams timeout 10 "$installed" 2>"$work/err"
[ $? = 1 ] || fail "the daemon ran without the system's job"
grep -qxF "No job at /var/lib/aerlo/$label.plist: the helper serves nobody." "$work/err" ||
  fail "the daemon looked elsewhere: $(cat "$work/err")"
# shellcheck disable=SC2086
env -u PKEXEC_UID -u SUDO_UID $seams timeout 10 "$installed" --restore 2>/dev/null
grep -q '"restore"' "/var/log/aerlo/$label.log" || fail "the restore step did not log in /var/log/aerlo"
# shellcheck disable=SC2086
env -u PKEXEC_UID -u SUDO_UID $seams timeout 10 "$installed" --uninstall-system 2>"$work/err" || fail "the uninstall failed: $(cat "$work/err")"

[ -e "$work/ran" ] && fail "the caller's systemctl ran"
[ "$(find "$planted" | sort)" = "$before" ] || fail "the caller's root changed: $(find "$planted" -newer "$planted/usr/bin/systemctl")"
[ "$failures" -eq 0 ] || exit 1
echo "no test option in the installed helper"

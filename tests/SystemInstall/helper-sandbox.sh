#!/bin/sh
# The sandbox of the unit the helper's system install writes, held by a process with exactly the unit's
# capabilities, no-new-privileges and system-call filter (unit-sandbox.py): it cannot write into a process of
# full root (its memory through /proc/<pid>/mem or process_vm_writev, or a file it holds open, reopened through
# /proc/<pid>/fd), which the same probe can outside; and the helper daemon run so still admits its client of
# another user by its program, and refuses another program of that user.
# Usage: helper-sandbox.sh <bundled helper> <client application> <machine profiles folder>
set -u
helper=$(realpath "$1") client=$(realpath "$2") machines=$3
here=$(dirname "$(realpath "$0")")
label=$(basename "$helper")
[ "$(id -u)" = 0 ] || { echo "needs root"; exit 77; }
nobody=65534
work=$(mktemp -d)
chmod 755 "$work"
root=$work/system
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pids=""
finish() {
  for pid in $pids; do kill "$pid" 2>/dev/null; done
  wait
  rm -rf "$work"
}
trap finish EXIT

# The unit, as the install writes it.
mkdir -p "$root/run/systemd/system" "$root/usr/bin"
printf '#!/bin/sh\n[ "$1" = restart ] && touch "%s/run/aerlo/%s.sock"\nexit 0\n' "$root" "$label" >"$root/usr/bin/systemctl"
chmod 755 "$root/usr/bin/systemctl"
"$helper" --install-system --client "$client" --system-root "$root" >/dev/null || { echo "FAIL: the install failed"; exit 1; }
unit=$root/etc/systemd/system/$label.service
rm -f "$root/run/aerlo/$label.sock"

# Two processes of full root, each with a buffer and a file open for writing.
target() {
  mkfifo "$work/$1.in"
  /usr/bin/python3 "$here/reach.py" target "$work/$1.file" <"$work/$1.in" >"$work/$1.out" &
  pids="$pids $!"
  exec 9>"$work/$1.in"
  eval "$1_input=9"
  while [ ! -s "$work/$1.out" ]; do sleep 0.05; done
}
target control
exec 8>&9
target sandboxed

# The probe as full root reaches the control target three ways.
read -r pid address fd <"$work/control.out"
outside=$(/usr/bin/python3 "$here/reach.py" probe "$pid" "$address" "$fd" CONTROL)
[ "$(printf '%s\n' "$outside" | grep -c ' written$')" = 3 ] || fail "the probe cannot reach a process even outside: $outside"
# In the unit's sandbox, none of the three.
read -r pid address fd <"$work/sandboxed.out"
inside=$(/usr/bin/python3 "$here/unit-sandbox.py" "$unit" /usr/bin/python3 "$here/reach.py" probe "$pid" "$address" "$fd" ESCAPED 2>&1)
echo "$inside"
for way in mem process_vm_writev fd; do
  printf '%s\n' "$inside" | grep -q "^$way refused" || fail "the sandbox lets $way through"
done
echo >&9
echo >&8
wait
[ "$(sed -n 2p "$work/sandboxed.out")" = untouched ] || fail "the sandboxed probe changed the target's memory"
[ -s "$work/sandboxed.file" ] && fail "the sandboxed probe wrote into the target's file"
[ "$(sed -n 2p "$work/control.out")" = CONTROL ] || fail "the probe outside did not change the control target's memory"
pids=""

# The daemon in the same sandbox serves a client of another user, found by its program (python here).
python=$(realpath /usr/bin/python3)
digest=$(sha256sum "$python" | cut -d' ' -f1)
job=$root/var/lib/aerlo/$label.plist
/usr/bin/python3 - "$job" "$python" "$nobody" "$digest" <<'SCRIPT'
import json, sys
job, program, uid, digest = sys.argv[1:]
record = json.load(open(job))
record.update(AllowedClientPath=program, AllowedClientUIDs=[int(uid)], AllowedClientSHA256=digest)
json.dump(record, open(job, "w"))
SCRIPT
chmod -R go+rX "$root"
socket=$root/run/aerlo/$label.sock
AERLO_HELPER_INSTALL=system AERLO_SYSTEM_ROOT=$root AERLO_SMC=inproc:mbp-intel-2fan AERLO_MACHINES_DIR=$machines \
  /usr/bin/python3 "$here/unit-sandbox.py" "$unit" "$helper" >"$work/daemon.out" 2>&1 &
daemon=$!
pids=$daemon
tries=0
while [ ! -S "$socket" ] && [ $tries -lt 200 ]; do sleep 0.05; tries=$((tries + 1)); done
[ -S "$socket" ] || { cat "$work/daemon.out"; fail "the sandboxed daemon did not listen"; exit 1; }
# Admitted: the daemon speaks first.
greeted() {
  setpriv --reuid=$nobody --regid=$nobody --clear-groups "$@" "$socket" 2>&1
}
admitted=$(greeted /usr/bin/python3 -c '
import socket, sys
peer = socket.socket(socket.AF_UNIX)
peer.settimeout(5)
peer.connect(sys.argv[1])
try:
    print("greeted" if len(peer.recv(4)) == 4 else "closed")
except OSError:
    print("closed")
')
[ "$admitted" = greeted ] || fail "the sandboxed daemon refused its client: $admitted"
other=$(greeted /usr/bin/perl -MIO::Socket::UNIX -e '
my $peer = IO::Socket::UNIX->new(Peer => $ARGV[0]) or die "no socket";
my $got = "";
eval { local $SIG{ALRM} = sub { die }; alarm 5; sysread($peer, $got, 4); alarm 0; };
print length($got) == 4 ? "greeted\n" : "closed\n";
')
[ "$other" = closed ] || fail "the sandboxed daemon served another program: $other"
grep -q "is not the allowed client" "$root/var/log/aerlo/$label.log" ||
  fail "the other program was not refused for its program: $(cat "$root/var/log/aerlo/$label.log")"
kill "$daemon"
wait "$daemon"
pids=""
[ "$failures" -eq 0 ] || exit 1
echo "the sandbox holds"

#!/bin/sh
# The helper's system install, as root makes it through polkit, under a temporary system root: the programs
# root runs carry no run path (in the build and installed), load nothing planted in the working folder, and
# still start while the build's shared libraries are out of the way; a caller of pkexec or sudo chooses no
# system root.
# Usage: installed-helper.sh <bundled helper> <client application> <the build's Frameworks folder>
set -u
helper=$(realpath "$1") client=$(realpath "$2") frameworks=$3
label=$(basename "$helper")
work=$(mktemp -d)
root=$work/system
install_dir=$root/usr/local/libexec/aerlo
installed=$install_dir/$label
hidden=$frameworks.hidden-$$
failures=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

bring_back() { if [ -d "$hidden" ]; then mv "$hidden" "$frameworks"; fi; }
finish() {
  bring_back
  if [ -x "$installed" ]; then "$installed" --uninstall-system --system-root "$root" >/dev/null 2>&1; fi
  rm -rf "$work"
}
trap finish EXIT
trap 'exit 1' INT TERM

# A run path, even an empty one (the loader reads it as the working folder).
run_path() { readelf -d "$1" | grep -E '\((RPATH|RUNPATH)\)'; }
for program in "$helper" "$(dirname "$helper")/keepalive"; do
  run_path "$program" && fail "$program carries a run path"
done

# A caller of pkexec or sudo brings a system root of its own, with a systemctl of its own: refused.
planted=$work/planted
mkdir -p "$planted/usr/bin" "$planted/run/systemd/system"
printf '#!/bin/sh\ntouch %s/ran\n' "$work" >"$planted/usr/bin/systemctl"
chmod 755 "$planted/usr/bin/systemctl"
for variable in PKEXEC_UID SUDO_UID; do
  env "$variable=$(id -u)" "$helper" --install-system --client "$client" --system-root "$planted" 2>/dev/null
  [ $? -eq 64 ] || fail "$variable: the install took the caller's system root"
  env "$variable=$(id -u)" "$helper" --uninstall-system --system-root "$planted" 2>/dev/null
  [ $? -eq 64 ] || fail "$variable: the uninstall took the caller's system root"
done
[ -e "$work/ran" ] && fail "the caller's systemctl ran"

# Each library the helper needs planted in the working folder, the helper run from there: it runs with
# the system's libraries (a planted one would leave its mark, or break the start).
planted_libraries() {
  mkdir -p "$work/cwd"
  printf '#include <stdio.h>\n__attribute__((constructor)) static void planted(void) { fclose(fopen("%s", "w")); }\n' \
    "$work/loaded" >"$work/planted.c"
  for name in $(ldd "$1" | awk '$2 == "=>" { print $1 }'); do
    cc -shared -fPIC -o "$work/cwd/$name" "$work/planted.c" || return 1
  done
}
if command -v cc >/dev/null && planted_libraries "$helper"; then
  (cd "$work/cwd" && "$helper" --uninstall-system --system-root "$work/none") || fail "the helper did not run from a planted folder"
  [ -e "$work/loaded" ] && fail "the helper loaded a library from its working folder"
else
  fail "cannot plant libraries"
fi

# Without systemd the install copies the keep-alive as well and starts the helper under it.
if ! "$helper" --install-system --client "$client" --system-root "$root" --smc inproc:mbp-intel-2fan; then
  echo "FAIL: the install failed"; exit 1
fi
[ -x "$installed" ] || fail "no installed helper"
[ -x "$install_dir/$label.keepalive" ] || fail "no installed keep-alive"

inside() { case "$1" in "$install_dir" | "$install_dir"/*) return 0 ;; *) return 1 ;; esac; }

elf_files=0
for file in $(find "$root" -type f); do
  [ "$(head -c 4 "$file" | od -An -c | tr -d ' ')" = '177ELF' ] || continue
  elf_files=$((elf_files + 1))
  run_path "$file" && fail "$file carries a run path"
  ldd "$file" | while read -r name arrow target rest; do
    case "$name" in libAerlo* | libQVToolsKit*) ;; *) continue ;; esac
    if [ "$arrow" != "=>" ] || ! inside "$(realpath -m "$target")"; then
      echo "FAIL: $file: $name resolves to $target"
      exit 1
    fi
  done || failures=$((failures + 1))
done
[ "$elf_files" -ge 2 ] || fail "only $elf_files ELF files installed"

# The build's libraries gone, the installed restore step and the uninstall still run.
mv "$frameworks" "$hidden" || { echo "FAIL: cannot move $frameworks aside"; exit 1; }
AERLO_HELPER_INSTALL=system AERLO_SYSTEM_ROOT=$root AERLO_SMC=inproc:mbp-intel-2fan "$installed" --restore ||
  fail "the installed restore step did not run (status $?)"
grep -q '"restore"' "$root/var/log/aerlo/$label.log" || fail "the restore step logged nothing"
"$installed" --uninstall-system --system-root "$root" || fail "the installed uninstall did not run"
[ -e "$installed" ] && fail "the uninstall left the helper"
bring_back

[ "$failures" -eq 0 ] || exit 1
echo "$elf_files ELF files checked"

#!/usr/bin/python3
"""Runs a program as root with exactly what a systemd unit gives its service of the process's own rights:
the capability bounding set, no-new-privileges and the system-call filter (its groups as systemd-analyze
lists them, the refused calls failing with the unit's error number). systemd itself cannot run it here.
Usage: unit-sandbox.py <unit file> <program> [arguments…]"""
import ctypes
import errno
import os
import subprocess
import sys

PR_SET_NO_NEW_PRIVS = 38
PR_CAPBSET_DROP = 24
PR_CAP_AMBIENT = 47
PR_CAP_AMBIENT_CLEAR_ALL = 4
SCMP_ACT_ALLOW = 0x7FFF0000
SCMP_ACT_ERRNO = 0x00050000

CAPABILITIES = ["CAP_CHOWN", "CAP_DAC_OVERRIDE", "CAP_DAC_READ_SEARCH", "CAP_FOWNER", "CAP_FSETID", "CAP_KILL",
                "CAP_SETGID", "CAP_SETUID", "CAP_SETPCAP", "CAP_LINUX_IMMUTABLE", "CAP_NET_BIND_SERVICE",
                "CAP_NET_BROADCAST", "CAP_NET_ADMIN", "CAP_NET_RAW", "CAP_IPC_LOCK", "CAP_IPC_OWNER",
                "CAP_SYS_MODULE", "CAP_SYS_RAWIO", "CAP_SYS_CHROOT", "CAP_SYS_PTRACE", "CAP_SYS_PACCT",
                "CAP_SYS_ADMIN", "CAP_SYS_BOOT", "CAP_SYS_NICE", "CAP_SYS_RESOURCE", "CAP_SYS_TIME",
                "CAP_SYS_TTY_CONFIG", "CAP_MKNOD", "CAP_LEASE", "CAP_AUDIT_WRITE", "CAP_AUDIT_CONTROL",
                "CAP_SETFCAP", "CAP_MAC_OVERRIDE", "CAP_MAC_ADMIN", "CAP_SYSLOG", "CAP_WAKE_ALARM",
                "CAP_BLOCK_SUSPEND", "CAP_AUDIT_READ", "CAP_PERFMON", "CAP_BPF", "CAP_CHECKPOINT_RESTORE"]


def settings(unit):
    values = {}
    for line in open(unit):
        line = line.strip()
        if "=" in line and not line.startswith(("#", ";", "[")):
            name, value = line.split("=", 1)
            values.setdefault(name, []).append(value)
    return values


def expand(names, seen=None):
    seen = set() if seen is None else seen
    calls = set()
    for name in names:
        if not name.startswith("@"):
            calls.add(name)
            continue
        if name in seen:
            continue
        seen.add(name)
        listing = subprocess.run(["systemd-analyze", "syscall-filter", name], capture_output=True, text=True,
                                 check=True).stdout.splitlines()
        entries = [entry.strip() for entry in listing[1:]]
        calls |= expand([entry for entry in entries if entry and not entry.startswith("#")], seen)
    return calls


def main():
    unit, program = sys.argv[1], sys.argv[2]
    values = settings(unit)
    libc = ctypes.CDLL(None, use_errno=True)
    kept = set(" ".join(values.get("CapabilityBoundingSet", [" ".join(CAPABILITIES)])).split())
    last = int(open("/proc/sys/kernel/cap_last_cap").read())
    for number in range(last + 1):
        name = CAPABILITIES[number] if number < len(CAPABILITIES) else "?"
        if name not in kept and libc.prctl(PR_CAPBSET_DROP, number, 0, 0, 0) != 0:
            sys.exit("cannot drop %s: %s" % (name, os.strerror(ctypes.get_errno())))
    libc.prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0)
    if values.get("NoNewPrivileges", ["no"])[-1] == "yes" and libc.prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0:
        sys.exit("cannot set no-new-privileges")

    filters = values.get("SystemCallFilter", [])
    if filters:
        # Allowed in the order systemd reads the lines: the first names the allowed calls, a "~" line takes some
        # away, a later plain line gives some back.
        allowed = set()
        for line in filters:
            refused = line.startswith("~")
            calls = expand(line.lstrip("~").split())
            allowed = allowed - calls if refused else allowed | calls
        number = values.get("SystemCallErrorNumber", ["EPERM"])[-1]
        seccomp = ctypes.CDLL("libseccomp.so.2")
        seccomp.seccomp_init.restype = ctypes.c_void_p
        seccomp.seccomp_rule_add.argtypes = [ctypes.c_void_p, ctypes.c_uint32, ctypes.c_int, ctypes.c_uint]
        seccomp.seccomp_load.argtypes = [ctypes.c_void_p]
        context = seccomp.seccomp_init(SCMP_ACT_ERRNO | getattr(errno, number))
        for call in sorted(allowed):
            resolved = seccomp.seccomp_syscall_resolve_name(call.encode())
            if resolved >= 0:
                seccomp.seccomp_rule_add(context, SCMP_ACT_ALLOW, resolved, 0)
        if seccomp.seccomp_load(context) != 0:
            sys.exit("cannot load the system-call filter")
    os.execv(program, sys.argv[2:])


main()

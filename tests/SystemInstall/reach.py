#!/usr/bin/python3
"""The three ways a process reaches into another, tried against a target process.
  reach.py target <file>: holds a buffer and <file> open for writing; prints "<pid> <address> <fd>", then,
                          after a line on standard input, the buffer's text.
  reach.py probe <pid> <address> <fd> <text>: writes <text> into the target's buffer through /proc/<pid>/mem
                          and process_vm_writev, and into its open file through /proc/<pid>/fd/<fd>; prints
                          "<way> written" or "<way> refused <error>" for each."""
import ctypes
import os
import sys


class IoVec(ctypes.Structure):
    _fields_ = [("base", ctypes.c_void_p), ("length", ctypes.c_size_t)]


def target(path):
    buffer = ctypes.create_string_buffer(b"untouched", 16)
    fd = os.open(path, os.O_WRONLY | os.O_APPEND | os.O_CREAT, 0o600)
    print(os.getpid(), ctypes.addressof(buffer), fd, flush=True)
    sys.stdin.readline()
    print(buffer.value.decode(errors="replace"), flush=True)


def probe(pid, address, fd, text):
    data = text.encode() + b"\0"
    try:
        memory = os.open("/proc/%d/mem" % pid, os.O_RDWR)
        os.pwrite(memory, data, address)
        os.close(memory)
        print("mem written")
    except OSError as error:
        print("mem refused", error.strerror)
    libc = ctypes.CDLL(None, use_errno=True)
    libc.process_vm_writev.restype = ctypes.c_ssize_t
    source = ctypes.create_string_buffer(data)
    local = IoVec(ctypes.addressof(source), len(data))
    remote = IoVec(address, len(data))
    written = libc.process_vm_writev(pid, ctypes.byref(local), 1, ctypes.byref(remote), 1, 0)
    print("process_vm_writev written" if written == len(data) else
          "process_vm_writev refused " + os.strerror(ctypes.get_errno()))
    try:
        reopened = os.open("/proc/%d/fd/%d" % (pid, fd), os.O_WRONLY | os.O_APPEND)
        os.write(reopened, data)
        os.close(reopened)
        print("fd written")
    except OSError as error:
        print("fd refused", error.strerror)
    sys.stdout.flush()


if sys.argv[1] == "target":
    target(sys.argv[2])
else:
    probe(int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), sys.argv[5])

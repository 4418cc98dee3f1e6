#!/usr/bin/env bash
# Runs a 32-bit x86 Linux program under qemu-i386: CTest's emulator for the native 32-bit build
# on a kernel that will not start such programs (preset native32-qemu).
# - LeakSanitizer cannot stop the threads of an emulated process and hangs at exit, so the leak
#   check is off; the rest of AddressSanitizer and UndefinedBehaviorSanitizer stays on.
# - The emulated program gets the 3 GB address space of a 32-bit kernel: AddressSanitizer takes
#   the upper gigabyte for the kernel's (uname says i686 and the stack is low), and memory that
#   qemu handed out there would be outside its shadow.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
export QEMU_RESERVED_VA=0xbfff0000
exec qemu-i386 "$@"

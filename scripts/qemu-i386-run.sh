#!/usr/bin/env bash
# Runs a 32-bit x86 Linux program under qemu-i386: CTest's emulator for the native 32-bit build
# on a kernel that will not start such programs (preset native32-qemu). LeakSanitizer cannot stop
# the threads of an emulated process and hangs at exit, so the leak check is off; the rest of
# AddressSanitizer and UndefinedBehaviorSanitizer stays on.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
exec qemu-i386 "$@"

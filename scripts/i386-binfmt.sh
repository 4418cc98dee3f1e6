#!/usr/bin/env bash
# Lets a kernel that refuses 32-bit x86 programs start them through qemu-i386: registers the
# emulator with binfmt_misc for i386 ELF files (and mounts binfmt_misc where it is not), so that
# plain exec works, as Wine's 32-bit loader needs. Needs root (or sudo).
#   scripts/i386-binfmt.sh register     prints what it did; exit 1 when it cannot
#   scripts/i386-binfmt.sh unregister   undoes what register did
# The F flag opens the emulator at registration, so it also works inside chroots and prefixes.
set -euo pipefail
name=qv-i386
dir=/proc/sys/fs/binfmt_misc
state="${TMPDIR:-/tmp}/qv-i386-binfmt.mounted"
SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo -n"

as_root() { $SUDO "$@"; }

case "${1:-}" in
register)
  qemu=$(command -v qemu-i386 || true)
  [ -n "$qemu" ] || { echo "i386-binfmt: qemu-i386 is missing (package qemu-user)"; exit 1; }
  if [ ! -e "$dir/register" ]; then
    as_root mount -t binfmt_misc binfmt_misc "$dir" 2>/dev/null ||
      { echo "i386-binfmt: cannot mount binfmt_misc on $dir (needs root)"; exit 1; }
    touch "$state"
  fi
  [ -e "$dir/$name" ] && printf -- '-1' | as_root tee "$dir/$name" >/dev/null
  # ELF, 32-bit, little-endian, version 1, executable or shared object, machine 3 (i386).
  magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
  mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
  printf ':%s:M::%s:%s:%s:F' "$name" "$magic" "$mask" "$qemu" | as_root tee "$dir/register" >/dev/null 2>&1 ||
    { echo "i386-binfmt: cannot register $qemu with binfmt_misc (needs root)"; exit 1; }
  echo "i386-binfmt: i386 programs start through $qemu (binfmt_misc entry $name)"
  ;;
unregister)
  if [ -e "$dir/$name" ]; then printf -- '-1' | as_root tee "$dir/$name" >/dev/null || true; fi
  if [ -e "$state" ]; then
    rm -f "$state"
    as_root umount "$dir" 2>/dev/null || true
  fi
  ;;
*)
  echo "usage: $0 register|unregister" >&2
  exit 2
  ;;
esac

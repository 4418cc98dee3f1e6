# Sourced by the test scripts: finds out once whether this machine runs 32-bit x86 programs, and
# where the kernel refuses them, starts them through qemu-i386 instead (scripts/i386-binfmt.sh).
# qv_i386_setup sets and exports:
#   QV_I386          native     the kernel runs them
#                    emulated   qemu-i386 runs them, plain exec included (binfmt_misc)
#                    qemu-only  only programs started through qemu-i386 run (no binfmt_misc)
#                    none       nothing runs them
#   QV_I386_REASON   one line that says why, for the summaries
# qv_i386_cleanup undoes the binfmt_misc registration when this shell made it.
_qv_scripts="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
_qv_i386_registered=""

qv_i386_setup() {
  local dir status
  # A registration left by an interrupted run would answer for the kernel.
  "$_qv_scripts/i386-binfmt.sh" unregister >/dev/null 2>&1 || true
  dir=$(mktemp -d "${TMPDIR:-/tmp}/qv-i386.XXXXXX")
  printf 'int main(void) { return sizeof(void*) == 4 ? 0 : 1; }\n' >"$dir/p.c"
  if ! gcc -m32 "$dir/p.c" -o "$dir/p32" 2>/dev/null; then
    QV_I386=none QV_I386_REASON="gcc -m32 cannot build a 32-bit program (g++-multilib missing)"
  elif "$dir/p32" 2>/dev/null; then
    QV_I386=native QV_I386_REASON="the kernel runs 32-bit x86 programs"
  else
    status=$(LC_ALL=C; "$dir/p32" 2>&1 | head -1 || true)
    status=${status##*: }
    if ! command -v qemu-i386 >/dev/null || ! qemu-i386 "$dir/p32" 2>/dev/null; then
      QV_I386=none QV_I386_REASON="the kernel refuses 32-bit programs (${status:-exec fails}) and qemu-i386 cannot run them"
    elif ! "$_qv_scripts/i386-binfmt.sh" register; then
      QV_I386=qemu-only QV_I386_REASON="the kernel refuses 32-bit programs (${status:-exec fails}); qemu-i386 runs them, but cannot be registered with binfmt_misc (needs root)"
    else
      _qv_i386_registered=1
      if "$dir/p32" 2>/dev/null; then
        QV_I386=emulated QV_I386_REASON="the kernel refuses 32-bit programs (${status:-exec fails}); qemu-i386 runs them through binfmt_misc"
      else
        QV_I386=qemu-only QV_I386_REASON="the kernel refuses 32-bit programs (${status:-exec fails}); qemu-i386 runs them, but not yet through binfmt_misc"
      fi
    fi
  fi
  rm -rf "$dir"
  export QV_I386 QV_I386_REASON
  echo "32-bit x86 programs: $QV_I386_REASON"
}

qv_i386_cleanup() {
  if [ -n "$_qv_i386_registered" ]; then
    "$_qv_scripts/i386-binfmt.sh" unregister || true
    _qv_i386_registered=""
  fi
}

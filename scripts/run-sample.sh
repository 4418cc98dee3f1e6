#!/usr/bin/env bash
# Runs the export command on the bundled sample Maildir (native build, headless dialog): copies
# examples/maildir into a fresh directory, exports the unread mails whose body mentions 会議
# (ISO-2022-JP, base64 UTF-8 and quoted-printable Shift_JIS mails, decoded as the host does)
# into a fresh output directory and marks them read, then shows what was written. Installs what
# the build needs first, where it is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh release
cmake --preset release >/dev/null
cmake --build build/release -j"$(nproc)" --target qvexport >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/qvexport-sample.XXXXXX")
cp -r examples/maildir "$work/maildir"
mkdir "$work/out"

build/release/tools/host/qvexport --dir "$work/out" --find 会議 --find-pos body --unread-only --mark-read \
  "$work/maildir"

echo
echo "Files in $work/out:"
ls -l "$work/out"
echo
echo "Read mails afterwards (in cur/ with the S flag; the exported ones moved there from new/):"
ls "$work/maildir/cur" | grep ':2,.*S' | paste -sd' '

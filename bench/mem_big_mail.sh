#!/bin/bash
# Peak resident memory of qvexport on huge single mails (one per store kind), against the size of
# the mail: a million short header fields with the body searched, a 50 MB header line, a 50 MB
# body. Usage: bench/mem_big_mail.sh [QVEXPORT] [RUNS]   (default: build/release/tools/host/qvexport, 3)
set -euo pipefail
qvexport=${1:-build/release/tools/host/qvexport}
runs=${2:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$work" <<'PY'
import os, sys
w = sys.argv[1]
def maildir(name, mail):
    for sub in ("cur", "new", "tmp"):
        os.makedirs(f"{w}/{name}/{sub}", exist_ok=True)
    with open(f"{w}/{name}/new/1.big", "wb") as f:
        f.write(mail)
many = b"".join(b"X-F%d: v\n" % i for i in range(1_000_000))
maildir("headers", b"Subject: many\n" + many + b"\nbody text\n")
maildir("headerline", b"Subject: long\nX-Long: " + b"a" * 50_000_000 + b"\n\nbody\n")
maildir("body", b"Subject: big body\n\n" + (b"0123456789" * 7 + b"\n") * 700_000)
with open(f"{w}/mbox", "wb") as f:
    f.write(b"From a Mon Dec  7 09:00:00 2026\nSubject: many\n" + many + b"\nbody text\n")
PY

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
printf '%-28s %10s %12s %8s\n' case mail_MB peak_RSS_MB ratio
for case in "headers:--find=body:-p body" "headers-header-search:--find=zzz:-p header" \
            "headerline:--find=zzz:-p both" "body:--find=zzz:-p body" "mbox:--find=body:-p body -m"; do
    name=${case%%:*}; rest=${case#*:}; find=${rest%%:*}; opts=${rest#*:}
    store=$work/${name%%-*}
    [ "$name" = mbox ] || true
    size=$(du -sb "$store" | cut -f1)
    peaks=$(for r in $(seq "$runs"); do
        rm -rf "$work/out"; mkdir "$work/out"
        [ "$name" = mbox ] && cp "$work/mbox" "$work/mbox.copy" && store=$work/mbox.copy
        /usr/bin/time -f %M "$qvexport" -q -d "$work/out" $find $opts "$store" 2>&1 >/dev/null | tail -1
    done | median)
    awk -v n="$name" -v s="$size" -v p="$peaks" 'BEGIN {printf "%-28s %10.1f %12.1f %8.1f\n", n, s/1e6, p/1024, p*1024/s}'
done

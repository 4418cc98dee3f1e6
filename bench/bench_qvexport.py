#!/usr/bin/env python3
"""Throughput and memory of qvexport on generated Maildirs, against a named peer in the same run.

usage: bench_qvexport.py [--sizes 10000,100000,300000] [--repeat 3] [--work DIR] [--qvexport PATH]

For each size it generates (once, kept in --work) a Maildir of realistic Japanese mails
(make_maildir.py) and times, --repeat times each, in alternation:
  qvexport with no condition            peer: cp of every mail file into a directory
  qvexport with a plain body search     peer: grep -rlF of the same text over the mail files
  qvexport with a regular expression    peer: grep -rlE of the same expression
  qvexport with a body search that finds nothing
                                        peer: grep -rlF of the same text
The body searches are also run with mblaze's magrep (`mlist DIR | magrep '/:TEXT' | wc -l`,
which decodes the MIME bodies as qvexport does; Debian's mblaze, installed if missing).
Each run writes into a fresh directory. Reported: the median wall time, mails per second,
qvexport's peak resident memory (median), the ratio of qvexport's time to the peer's and to
magrep's (below 1: qvexport is faster). The grep and cp peers do less (no decoding, no
numbering, no CR LF): they show what the disk and the page cache allow on this machine."""
import argparse
import os
import shlex
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def run(args, cwd=None):
    """Wall seconds and peak resident KiB of one command; raises when it fails."""
    start = time.perf_counter()
    child = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, cwd=cwd)
    _, status, usage = os.wait4(child.pid, 0)
    seconds = time.perf_counter() - start
    err = child.stderr.read().decode("utf-8", "replace")
    child.stderr.close()
    code = os.waitstatus_to_exitcode(status)
    return seconds, usage.ru_maxrss, code, err


def ensure_mblaze():
    """Installs Debian's mblaze (benchmark only) when magrep is missing; False when it cannot be had."""
    if shutil.which("magrep") and shutil.which("mlist"):
        return True
    sudo = [] if os.geteuid() == 0 else ["sudo"]
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    subprocess.run(sudo + ["apt-get", "install", "-y", "-qq", "mblaze"], env=env,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return bool(shutil.which("magrep") and shutil.which("mlist"))


def magrep(md, text):
    return ["sh", "-c", f"mlist {shlex.quote(md)} | magrep {shlex.quote('/:' + text)} | wc -l"]


def fresh(path):
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--sizes", default="10000,100000,300000")
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--work", default="/tmp/qvexport-bench")
    parser.add_argument("--qvexport", default=os.path.join(ROOT, "build/release/tools/host/qvexport"))
    options = parser.parse_args()

    cases = [
        ("no condition", [], lambda md, out: ["sh", "-c", f'cp -r "{md}/cur" "{md}/new" "{out}"']),
        ("body text 会議", ["-f", "会議", "-p", "body"],
         lambda md, out: ["grep", "-rlF", "会議", f"{md}/cur", f"{md}/new"]),
        ("body regexp 会議 or 打ち合わせ", ["-r", "-f", "会議|打ち合わせ", "-p", "body"],
         lambda md, out: ["grep", "-rlE", "会議|打ち合わせ", f"{md}/cur", f"{md}/new"]),
        ("body text, no hits", ["-f", "該当しない語", "-p", "body"],
         lambda md, out: ["grep", "-rlF", "該当しない語", f"{md}/cur", f"{md}/new"]),
    ]
    # The body text searches against magrep (its expression syntax, so the plain ones only).
    magrep_text = {"body text 会議": "会議", "body text, no hits": "該当しない語"}
    have_magrep = ensure_mblaze()
    if not have_magrep:
        print("(mblaze could not be installed: no magrep column)", file=sys.stderr)
    print(f"qvexport: {options.qvexport}; {options.repeat} runs each, medians; peer ratio = qvexport time / peer time")
    print()
    print("| mails | condition | qvexport s | mails/s | peak RSS MiB | exported | peer | peer s | ratio | magrep s | ratio to magrep |")
    print("|---:|---|---:|---:|---:|---:|---|---:|---:|---:|---:|")
    for size in (int(s) for s in options.sizes.split(",")):
        md = os.path.join(options.work, f"maildir-{size}")
        if not os.path.isdir(os.path.join(md, "new")):
            started = time.perf_counter()
            subprocess.run([sys.executable, os.path.join(HERE, "make_maildir.py"), md + ".part", str(size)], check=True)
            os.rename(md + ".part", md)
            print(f"(generated {size} mails in {time.perf_counter() - started:.0f} s)", file=sys.stderr)
        out = os.path.join(options.work, "out")
        for name, extra, peer in cases:
            ours, peers, mags, rss, exported, failure = [], [], [], [], None, None
            for _ in range(options.repeat):
                fresh(out)
                seconds, kib, code, err = run([options.qvexport, "-q", "-d", out] + extra + [md])
                if code != 0:
                    failure = err.strip().splitlines()[0] if err.strip() else f"exit {code}"
                    break
                ours.append(seconds)
                rss.append(kib)
                exported = len(os.listdir(out))
                fresh(out)
                seconds, _, _, _ = run(peer(md, out))
                peers.append(seconds)
                if have_magrep and name in magrep_text:
                    seconds, _, _, _ = run(magrep(md, magrep_text[name]))
                    mags.append(seconds)
            peer_name = "cp -r" if not extra else "grep -rl" + ("E" if "-r" in extra else "F")
            if failure:
                print(f"| {size} | {name} | n/a | | | | {peer_name} | | | | | <- {failure}")
                continue
            t, p = statistics.median(ours), statistics.median(peers)
            m = f"{statistics.median(mags):.2f} | {t / statistics.median(mags):.2f}" if mags else " | "
            print(f"| {size} | {name} | {t:.2f} | {size / t:,.0f} | {statistics.median(rss) / 1024:.1f} | {exported} | "
                  f"{peer_name} | {p:.2f} | {t / p:.2f} | {m} |", flush=True)
        shutil.rmtree(out, ignore_errors=True)


if __name__ == "__main__":
    main()

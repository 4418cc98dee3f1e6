#!/usr/bin/env python3
"""Throughput and memory of qvexport on generated Maildirs, against a named peer in the same run.

usage: bench_qvexport.py [--sizes 10000,100000,300000] [--repeat 3] [--work DIR] [--qvexport PATH]

For each size it generates (once, kept in --work) a Maildir of realistic Japanese mails
(make_maildir.py) and times, --repeat times each, in alternation:
  qvexport with no condition            peer: cp of every mail file into a directory
  qvexport with a plain body search     peer: grep -rlF of the same text over the mail files
  qvexport with a regular expression    peer: grep -rlE of the same expression
Each run writes into a fresh directory. Reported: the median wall time, mails per second,
qvexport's peak resident memory (median), and the ratio of qvexport's time to the peer's.
The peers do less (no decoding, no numbering, no CR LF): they show what the disk and the
page cache allow on this machine."""
import argparse
import os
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
    ]
    print(f"qvexport: {options.qvexport}; {options.repeat} runs each, medians; peer ratio = qvexport time / peer time")
    print()
    print("| mails | condition | qvexport s | mails/s | peak RSS MiB | exported | peer | peer s | ratio |")
    print("|---:|---|---:|---:|---:|---:|---|---:|---:|")
    for size in (int(s) for s in options.sizes.split(",")):
        md = os.path.join(options.work, f"maildir-{size}")
        if not os.path.isdir(os.path.join(md, "new")):
            started = time.perf_counter()
            subprocess.run([sys.executable, os.path.join(HERE, "make_maildir.py"), md + ".part", str(size)], check=True)
            os.rename(md + ".part", md)
            print(f"(generated {size} mails in {time.perf_counter() - started:.0f} s)", file=sys.stderr)
        out = os.path.join(options.work, "out")
        for name, extra, peer in cases:
            ours, peers, rss, exported, failure = [], [], [], None, None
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
            peer_name = "cp -r" if not extra else "grep -rl" + ("E" if "-r" in extra else "F")
            if failure:
                print(f"| {size} | {name} | n/a | | | | {peer_name} | | | <- {failure}")
                continue
            t, p = statistics.median(ours), statistics.median(peers)
            print(f"| {size} | {name} | {t:.2f} | {size / t:,.0f} | {statistics.median(rss) / 1024:.1f} | {exported} | "
                  f"{peer_name} | {p:.2f} | {t / p:.2f} |", flush=True)
        shutil.rmtree(out, ignore_errors=True)


if __name__ == "__main__":
    main()

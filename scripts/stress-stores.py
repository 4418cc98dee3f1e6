#!/usr/bin/env python3
"""Stress rounds for qvexport's mail stores (not run by CI).

Each round does one of:
  two-runs   two `qvexport -m` runs at once on one mbox, and on one Maildir
  deliver    a delivery in each locking mode (none, fcntl, dotlock+fcntl, flock) while a run
             writes the marks of an mbox
  kill-export / kill-rewrite
             kill -9 at a random moment of the export, or of the mbox rewrite, then a run that
             must carry on
and then checks: no mail lost, none corrupted (every mail of the store is one that was put in,
its Status field aside), every numbered file a whole mail, no run that exited 0 over a failure
(every mail exported and marked).

    scripts/stress-stores.py [--qvexport build/release/tools/host/qvexport] [--rounds 100] [--mails 2000]
"""
import argparse, fcntl, os, random, re, shutil, signal, subprocess, sys, tempfile, time

p = argparse.ArgumentParser()
p.add_argument("--qvexport", default="build/release/tools/host/qvexport")
p.add_argument("--rounds", type=int, default=100, help="rounds of each kind")
p.add_argument("--mails", type=int, default=2000)
p.add_argument("--kinds", default="two-runs,deliver,kill-export,kill-rewrite")
p.add_argument("--seed", type=int, default=1)
p.add_argument("--rewrite-window", type=float, default=0.03, help="seconds after the journal within which the rewrite is killed")
p.add_argument("--export-window", type=float, default=0.6, help="seconds after the start within which the export is killed")
args = p.parse_args()
random.seed(args.seed)
QV = os.path.abspath(args.qvexport)
stats = {k: 0 for k in ("rounds", "runs", "deliveries", "kills", "kills_after_the_end", "journals_undone", "lost", "corrupted", "wrong_exports", "false_successes", "failed_runs")}
deliveries = {m: 0 for m in ("none", "fcntl", "dotlock+fcntl", "flock")}
problems = []

def mail(n, tag="m"):
    body = "".join("line %d of mail %s%d, 会議の資料\n" % (i, tag, n) for i in range(random.randint(1, 30)))
    if n % 7 == 0:
        body += "From here on a quoted line\n"
    return "Subject: %s%d\nMessage-Id: <%s%d@stress>\n\n%s" % (tag, n, tag, n, body)

def quote(src):
    return re.sub(r"(?m)^(>*From )", r">\1", src)

def write_mbox(path, mails):
    with open(path, "wb") as f:
        f.write("\n".join("From x@stress Mon Dec  7 09:00:00 2026\n" + quote(m) for m in mails).encode())

def read_mbox(path):
    data = open(path, "rb").read().decode("utf-8", "replace")
    msgs, cur = [], None
    prev_empty = True
    for line in data.splitlines(keepends=True):
        if prev_empty and line.startswith("From "):
            if cur is not None:
                msgs.append(cur)
            cur = []
        elif cur is not None:
            cur.append(line)
        prev_empty = line in ("\n", "\r\n")
    if cur is not None:
        msgs.append(cur)
    out = []
    for m in msgs:
        text = "".join(m)
        if text.endswith("\n\n"):
            text = text[:-1]
        read = bool(re.search(r"(?m)^Status: .*R", text.split("\n\n", 1)[0]))
        text = re.sub(r"(?m)^Status: [A-Z]*\n", "", text, count=1)
        out.append((re.sub(r"(?m)^>(>*From )", r"\1", text), read))
    return out

def unstatus(text):
    return re.sub(r"(?m)^Status: [A-Z]*\n", "", text, count=1)

context = ""

def check_store(kind, path, expected, all_read):
    """The store holds exactly the expected mails (a multiset), each whole."""
    if kind == "mbox":
        got = read_mbox(path)
    else:
        got = []
        for sub in ("cur", "new"):
            for name in os.listdir(os.path.join(path, sub)):
                got.append((open(os.path.join(path, sub, name), encoding="utf-8").read(), sub == "cur" and ":2,S" in name))
    have = sorted(m for m, _ in got)
    want = sorted(expected)
    if have != want:
        missing = len(set(want) - set(have))
        stats["lost"] += missing
        stats["corrupted"] += len([m for m in have if m not in set(want)])
        problems.append("%s (%s): store differs (%d missing, %d foreign)" % (path, context, missing, len(set(have) - set(want))))
        keep = os.path.join(tempfile.gettempdir(), "stress-stores-failed-%d" % len(problems))
        shutil.copytree(os.path.dirname(path), keep, dirs_exist_ok=True)
        with open(os.path.join(keep, "expected"), "w") as f:
            f.write("\n=====\n".join(want))
    if all_read and not all(r for _, r in got):
        stats["false_successes"] += 1
        problems.append("%s: a run succeeded but %d mails are unread" % (path, sum(1 for _, r in got if not r)))

def check_out(out, expected, want_count=None):
    files = [f for f in os.listdir(out) if f.endswith(".eml")]
    temps = [f for f in os.listdir(out) if not f.endswith(".eml")]
    pool = set(expected)
    for f in files:
        text = open(os.path.join(out, f), "rb").read().decode("utf-8", "replace").replace("\r\n", "\n")
        if unstatus(text) not in pool:
            stats["wrong_exports"] += 1
            problems.append("%s/%s is not a whole mail of the store" % (out, f))
    if want_count is not None and len(files) != want_count:
        stats["false_successes"] += 1
        problems.append("%s: %d files where %d were reported" % (out, len(files), want_count))
    return files, temps

def run(argv, pause=None):
    env = dict(os.environ)
    if pause:
        env["QVEXPORT_TEST_PAUSE"] = pause
    stats["runs"] += 1
    return subprocess.Popen([QV, "-q"] + argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)

def wait_stopped(proc, limit=30):
    end = time.time() + limit
    while time.time() < end:
        try:
            with open("/proc/%d/stat" % proc.pid) as f:
                if f.read().split(") ", 1)[1][0] == "T":
                    return True
        except FileNotFoundError:
            return False
        if proc.poll() is not None:
            return False
        time.sleep(0.002)
    return False

def finish(proc, what):
    err = proc.communicate()[1].decode("utf-8", "replace")
    if proc.returncode != 0:
        stats["failed_runs"] += 1
        problems.append("%s exited %d: %s" % (what, proc.returncode, err.strip()[-300:]))
    if "basic_string" in err:
        problems.append("%s: internal message reached the user: %s" % (what, err))
    return proc.returncode, err

def deliver(mbox, text, mode):
    pid = os.fork()
    if pid:
        return pid
    try:
        dot = mbox + ".lock"
        if mode == "dotlock+fcntl":
            while True:
                try:
                    os.close(os.open(dot, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o644))
                    break
                except FileExistsError:
                    time.sleep(0.005)
        fd = os.open(mbox, os.O_WRONLY | os.O_APPEND)
        if mode in ("fcntl", "dotlock+fcntl"):
            fcntl.lockf(fd, fcntl.LOCK_EX)
        elif mode == "flock":
            fcntl.flock(fd, fcntl.LOCK_EX)
        os.write(fd, ("\nFrom late@stress Mon Dec  7 12:00:00 2026\n" + quote(text)).encode())
        os.close(fd)
        if mode == "dotlock+fcntl":
            os.unlink(dot)
        os._exit(0)
    except BaseException:
        os._exit(3)

def fresh(work, kind, mails):
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    for o in ("out1", "out2"):
        os.makedirs(os.path.join(work, o))
    if kind == "mbox":
        path = os.path.join(work, "inbox")
        write_mbox(path, mails)
    else:
        path = os.path.join(work, "md")
        for sub in ("cur", "new", "tmp"):
            os.makedirs(os.path.join(path, sub))
        for i, m in enumerate(mails):
            with open(os.path.join(path, "new", "%08d.stress" % i), "w") as f:
                f.write(m)
    return path

def round_two_runs(work, mails):
    for kind in ("mbox", "maildir"):
        path = fresh(work, kind, mails)
        a = run(["-um", "--lock-wait", "120", "-d", work + "/out1", path])
        time.sleep(random.uniform(0, 0.05))
        b = run(["-um", "--lock-wait", "120", "-d", work + "/out2", path])
        ra, _ = finish(a, "first of two runs on a %s" % kind)
        rb, _ = finish(b, "second of two runs on a %s" % kind)
        f1, t1 = check_out(work + "/out1", mails)
        f2, t2 = check_out(work + "/out2", mails)
        if t1 or t2:
            problems.append("temporary files left by runs that ended: %s" % (t1 + t2))
        if ra == 0 and rb == 0 and kind == "mbox" and len(f1) + len(f2) != len(mails):
            # The mbox is locked for a whole run: the second sees the first's marks.
            stats["false_successes"] += 1
            problems.append("mbox: %d + %d files for %d unread mails" % (len(f1), len(f2), len(mails)))
        if kind == "maildir" and (len(f1) < 1 or len(f2) < 1) and False:
            pass
        check_store(kind, path, mails, ra == 0 and rb == 0)

def round_deliver(work, mails):
    for mode in deliveries:
        path = fresh(work, "mbox", mails)
        late = mail(random.randint(0, 10**6), "late")
        a = run(["-m", "-d", work + "/out1", path], pause="before-marks")
        if not wait_stopped(a):
            finish(a, "run to deliver during")
            continue
        pid = deliver(path, late, mode)
        os.kill(a.pid, signal.SIGCONT)
        if random.random() < 0.5:
            time.sleep(random.uniform(0, 0.01))
        ra, _ = finish(a, "run with a %s delivery" % mode)
        _, status = os.waitpid(pid, 0)
        if status != 0:
            problems.append("deliverer %s failed" % mode)
        deliveries[mode] += 1
        stats["deliveries"] += 1
        check_out(work + "/out1", mails, len(mails) if ra == 0 else None)
        got = read_mbox(path)
        check_store("mbox", path, mails + [late], False)
        if ra == 0 and not all(r for m, r in got if m != late):
            stats["false_successes"] += 1
            problems.append("marks missing after a %s delivery" % mode)

def round_kill(work, mails, where):
    kind = "mbox" if where == "rewrite" or random.random() < 0.5 else "maildir"
    path = fresh(work, kind, mails)
    if where == "rewrite":
        a = run(["-m", "-d", work + "/out1", path], pause="rewrite-journal")
        if not wait_stopped(a):
            finish(a, "run to kill in the rewrite")
            return
        os.kill(a.pid, signal.SIGCONT)
        time.sleep(random.uniform(0, args.rewrite_window))
    else:
        a = run(["-m", "-d", work + "/out1", path])
        time.sleep(random.uniform(0, args.export_window))
    if a.poll() is not None:
        stats["kills_after_the_end"] += 1  # the run had ended: not a kill
        a.communicate()
        return
    a.kill()
    a.communicate()
    stats["kills"] += 1
    files, temps = check_out(work + "/out1", mails)
    # A rewrite stopped half-way is undone from its journal by the next opening: the mbox is
    # checked after that.
    if not os.path.exists(path + ".qvjournal"):
        check_store(kind, path, mails, False)
    else:
        stats["journals_undone"] += 1
    # The next run carries on: removes the stale lock and temporaries, exports the unread rest.
    b = run(["-um", "-d", work + "/out1", path])
    rb, err = finish(b, "run after a kill")
    files2, temps2 = check_out(work + "/out1", mails)
    if temps2:
        problems.append("temporary files stay after the next run: %s" % temps2)
    if err.count("removed the stale lock file") > 1:
        problems.append("stale lock warned more than once")
    check_store(kind, path, mails, rb == 0)
    if rb == 0 and len(files2) < len(mails):
        # Every mail unread before the kill was exported by one of the two runs.
        stats["false_successes"] += 1
        problems.append("%s: %d files for %d mails after a kill and a rerun" % (kind, len(files2), len(mails)))

def main():
    global context
    work = tempfile.mkdtemp(prefix="stress-stores.")
    kinds = args.kinds.split(",")
    counts = {k: 0 for k in kinds}
    try:
        for r in range(args.rounds):
            mails = [mail(i) for i in range(args.mails)]
            for k in kinds:
                context = k
                if k == "two-runs":
                    round_two_runs(work, mails)
                elif k == "deliver":
                    round_deliver(work, mails)
                elif k == "kill-export":
                    round_kill(work, mails, "export")
                elif k == "kill-rewrite":
                    round_kill(work, mails, "rewrite")
                counts[k] += 1
            stats["rounds"] += 1
            print("round %d: %s" % (r + 1, " ".join("%s=%d" % kv for kv in stats.items())), flush=True)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("rounds by kind:", counts)
    print("deliveries by locking mode:", deliveries)
    print("totals:", stats)
    for pr in problems[:50]:
        print("PROBLEM:", pr)
    sys.exit(1 if problems else 0)

main()

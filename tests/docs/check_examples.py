#!/usr/bin/env python3
"""Runs the examples of docs/regexp.md and of the man pages (English, and Japanese in
docs/man/ja) with the built tools and compares their output with what the documents show, and
checks that each man page names every option its tool's --help lists, so that the documents
cannot drift from the tools.

    tests/docs/check_examples.py BUILD_DIR

An example is a line '$ COMMAND' in a code block (in a man page, as man renders it) followed by
the output it shows. Commands that show no output (they name the reader's own files) are not
run, except those that write a file with a here-document, which later examples read. Each
document's examples run in turn in one scratch folder, with the tools of BUILD_DIR first on the
PATH; minutes.txt there is a CP932 file whose line 12 mentions a meeting.
"""
import os
import re
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def markdown_lines(path):
    with open(path, encoding="utf-8") as f:
        return f.read().splitlines()


def man_lines(path):
    """The man page as man renders it, wide enough not to wrap an example."""
    env = dict(os.environ, LC_ALL="C.UTF-8", MANWIDTH="250", MAN_DISABLE_SECCOMP="1")
    text = subprocess.run(["man", "-l", path], env=env, check=True, capture_output=True,
                          text=True).stdout
    return text.splitlines()


def examples(lines):
    """(command, expected output or None) for each '$ ' line, in order."""
    found = []
    i = 0
    while i < len(lines):
        m = re.match(r"^(\s*)\$ (.*)$", lines[i])
        if not m:
            i += 1
            continue
        indent, command = len(m.group(1)), m.group(2)
        i += 1
        if "<<" in command:
            end = re.search(r"<<-?'?(\w+)'?", command).group(1)
            while i < len(lines) and lines[i].strip() != end:
                command += "\n" + lines[i][indent:]
                i += 1
            command += "\n" + end
            i += 1
            found.append((command, None))
            continue
        while command.endswith(("|", "\\")) and i < len(lines):
            command += "\n" + lines[i].strip()
            i += 1
        output = []
        while i < len(lines):
            line = lines[i]
            if line.strip() and (len(line) - len(line.lstrip()) < indent
                                 or re.match(r"^\s*\$ ", line)):
                break
            output.append(line[indent:])
            i += 1
        ended_block = i >= len(lines) or not re.match(r"^\s*\$ ", lines[i])
        if ended_block:
            while output and not output[-1].strip():
                output.pop()
        found.append((command, output or None))
    return found


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    build = os.path.abspath(sys.argv[1])
    tools = [os.path.join(build, "tools", d) for d in ("qvgrep", "awkstr", "host")]
    env = dict(os.environ, PATH=os.pathsep.join(tools + [os.environ.get("PATH", "")]))
    pages = ["docs/man/%s%s.1" % (lang, t) for lang in ("", "ja/")
             for t in ("qvgrep", "awkstr", "qvexport")]
    documents = [("docs/regexp.md", markdown_lines)] + [(p, man_lines) for p in pages]
    failures = 0
    checked = 0
    for name, read in documents:
        with tempfile.TemporaryDirectory() as scratch:
            minutes = ["議事録 %d" % n for n in range(1, 12)] + ["来週の会議は月曜です"]
            with open(os.path.join(scratch, "minutes.txt"), "wb") as f:
                f.write(("\n".join(minutes) + "\n").encode("cp932"))
            for command, expected in examples(read(os.path.join(ROOT, name))):
                if expected is None and "<<" not in command:
                    continue
                run = subprocess.run(["bash", "-c", command], cwd=scratch, env=env,
                                     capture_output=True)
                if expected is None:
                    if run.returncode != 0:
                        failures += 1
                        print("%s: '%s' failed: %s" % (name, command.splitlines()[0],
                                                      run.stderr.decode(errors="replace")))
                    continue
                checked += 1
                got = run.stdout.decode("utf-8", errors="replace")
                if got != "\n".join(expected) + "\n":
                    failures += 1
                    print("%s: $ %s\n  shown:   %r\n  printed: %r\n  stderr:  %s" % (
                        name, command, expected, got.split("\n"),
                        run.stderr.decode("utf-8", errors="replace").strip()))
    # Every option a tool's --help lists is described in its man pages, English and Japanese.
    for name in pages:
        tool = os.path.basename(name)[:-2]
        shown = subprocess.run([tool, "--help"], env=env, capture_output=True, text=True).stdout
        page = "\n".join(man_lines(os.path.join(ROOT, name)))
        for option in sorted(set(re.findall(r"(?<![\w-])(--[a-z0-9][a-z0-9-]*)", shown))):
            if not re.search(r"(?<![\w-])%s(?![\w-])" % re.escape(option), page):
                failures += 1
                print("%s: %s (in %s --help) is not described" % (name, option, tool))
    print("check_examples: %d examples checked, %d differ or are missing" % (checked, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

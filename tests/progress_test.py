#!/usr/bin/env python3
"""kbeval's progress line: shown on a terminal only, erased at the end and
before an error message, at most ten updates a second, and never a change
to the result; on a run of a few seconds, every phase shows and its
percentage rises, and the last screen holds no progress line.

    python3 tests/progress_test.py PATH/TO/kbeval [PATH/TO/kbcheck] [--smaller=N]
    KBSQL_DUCKDB=... python3 tests/progress_test.py --kbsql=PATH/TO/kbsql

Runs kbeval under a pseudo-terminal (stdout and stderr on it) on a
knowledge base whose evaluation takes over a second, and with stderr on a
pipe. Exits non-zero on the first failure."""
import os
import pty
import re
import select
import subprocess
import sys
import tempfile
import time

ERASE = b"\r\x1b[K"


def under_terminal(argv, env):
    """Runs argv with its stdout and stderr on a new terminal; returns
    (exit status, everything it wrote there, seconds it took)."""
    master, slave = pty.openpty()
    start = time.monotonic()
    proc = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=slave, stderr=slave, env=env)
    os.close(slave)
    out = b""
    while True:
        ready, _, _ = select.select([master], [], [], 1.0)
        if not ready:
            if proc.poll() is not None:
                break
            continue
        try:
            chunk = os.read(master, 65536)
        except OSError:  # the terminal closed with the process
            break
        if not chunk:
            break
        out += chunk
    rc = proc.wait()
    os.close(master)
    return rc, out, time.monotonic() - start


def screen(out):
    """The lines a terminal shows after `out`: carriage return, line feed
    and erase-to-end-of-line are followed; other bytes are text."""
    lines, col = [b""], 0
    i = 0
    while i < len(out):
        if out.startswith(b"\x1b[K", i):
            lines[-1] = lines[-1][:col]
            i += 3
            continue
        c = out[i:i + 1]
        if c == b"\r":
            col = 0
        elif c == b"\n":
            lines.append(b"")
            col = 0
        else:
            line = lines[-1]
            lines[-1] = line[:col] + c + line[col + 1:]
            col += 1
        i += 1
    return lines


def shown_lines(out):
    """Every progress line drawn, in order."""
    return [part.rstrip(b"\r\n") for part in out.split(ERASE) if part.rstrip(b"\r\n")]


def check(condition, what):
    if not condition:
        print("FAIL " + what)
        sys.exit(1)
    print("PASS " + what)


def main():
    kbsql = [a.split("=", 1)[1] for a in sys.argv[1:] if a.startswith("--kbsql=")]
    if kbsql:
        env = dict(os.environ)
        env.pop("KBEVAL_PROGRESS", None)
        with tempfile.TemporaryDirectory() as d:
            kbsql_phases(os.path.abspath(kbsql[0]), d, env)
        return
    args = [a for a in sys.argv[1:] if not a.startswith("--smaller=")]
    smaller = [int(a.split("=")[1]) for a in sys.argv[1:] if a.startswith("--smaller=")]
    kbeval = os.path.abspath(args[0])
    kbcheck = os.path.abspath(args[1]) if len(args) > 1 else None
    env = dict(os.environ)
    env.pop("KBEVAL_PROGRESS", None)
    with tempfile.TemporaryDirectory() as d:
        kb = os.path.join(d, "heavy.kb")
        # 4000 x 4000 rows joined on nothing: 16 million rows to project
        # and sort, well over a second.
        with open(kb, "w") as f:
            f.write("r(X,W)<-p(X,Y),p(W,Z)\n\np(A,B)\n")
            f.writelines("%d,%d\n" % (i % 60, i) for i in range(4000))
            f.write("\n")

        plain = os.path.join(d, "plain.result")
        start = time.monotonic()
        run = subprocess.run([kbeval, kb, plain], stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
        took = time.monotonic() - start
        check(run.returncode == 0 and run.stdout == b"" and run.stderr == b"",
              "not a terminal: nothing on stdout or stderr")
        with open(plain, "rb") as f:
            expected = f.read()

        shown = os.path.join(d, "shown.result")
        rc, out, took = under_terminal([kbeval, kb, shown], env)
        with open(shown, "rb") as f:
            check(rc == 0 and f.read() == expected, "terminal: the same result bytes")
        early(kbeval, d, env, smaller[0] if smaller else 1)
        if took < 1.3:
            print("SKIP the run took %.2f s, too short to show progress" % took)
            return
        check(b"kbeval: " in out, "terminal: a progress line appears")
        check(out.endswith(ERASE), "terminal: the line is erased at the end")
        check(b"\n" not in out, "terminal: the line stays one line")
        updates = out.count(ERASE) - 1
        check(updates <= took * 10 + 1, "terminal: at most ten updates a second (%d in %.1f s)" % (updates, took))

        quiet_env = dict(env, KBEVAL_PROGRESS="0")
        rc, out, _ = under_terminal([kbeval, kb, os.path.join(d, "quiet.result")], quiet_env)
        check(rc == 0 and out == b"", "KBEVAL_PROGRESS=0: nothing on the terminal")

        phases(kbeval, kbcheck, d, env, smaller[0] if smaller else 1)

        missing = os.path.join(d, "no", "such", "folder", "r.result")
        rc, out, took = under_terminal([kbeval, kb, missing], env)
        message = b"Az eredmeny nem irhato: " + missing.encode()
        check(rc == 2 and message in out, "terminal: the write error is reported")
        if b"kbeval: " in out:
            check(out.index(message) > out.rindex(ERASE) and out.endswith(b"\r\n"),
                  "terminal: the line is erased before the message")


PHASES = [b"olvasas", b"szabaly", b"rendezes", b"iras"]


def phases(kbeval, kbcheck, d, env, smaller):
    """A run of a few seconds on one thread, shown from its start: each
    phase in turn, with a percentage that rises and never goes back within
    one showing of a phase."""
    kb = os.path.join(d, "phases.kb")
    # 800,000 rows joined to 6 each: 4.8 million rows to build, sort and
    # write (70 MB); before that, 150 rules that each select 200 of them.
    # A build that runs many times slower takes `smaller` times fewer rows.
    with open(kb, "w") as f:
        f.writelines("a%d(B)<-p(%d,B)\n" % (i, i) for i in range(1, 151))
        f.write("r(B,W)<-p(K,B),q(K,W)\n\np(K,B)\n")
        f.writelines("%d,sor%d\n" % (i % 4000, i) for i in range(800000 // smaller))
        f.write("\nq(K,W)\n")
        f.writelines("%d,w%d\n" % (k, j) for k in range(4000) for j in range(6))
        f.write("\n")
    result = os.path.join(d, "phases.result")
    rc, out, took = under_terminal([kbeval, kb, result],
                                   dict(env, KBEVAL_PROGRESS_DELAY="0", KBEVAL_THREADS="1"))
    os.remove(result)
    check(rc == 0, "phases: the run succeeds")
    lines = shown_lines(out)
    names = [line.split(b" ")[1] if line.count(b" ") else b"" for line in lines]
    for phase in PHASES:
        check(phase in names, "phases: %s is shown" % phase.decode())
    order = [p for i, p in enumerate(names) if i == 0 or p != names[i - 1]]
    check([PHASES.index(p) for p in dict.fromkeys(order)] == sorted(PHASES.index(p) for p in dict.fromkeys(order)),
          "phases: in the order of the run (%s)" % b" ".join(order).decode())
    # The percentages of each showing of a phase; each sort (of a table
    # whose last rule ran, then of the rest) is a showing of its own, with
    # its own count of rows.
    rose = False
    run, previous = [], None
    for line, name in zip(lines + [b""], names + [None]):
        total = re.search(rb"/(\S+) sor", line) if name == b"rendezes" else None
        key = (name, total.group(1) if total else b"")
        if key != previous and run:
            check(run == sorted(run), "phases: %s never goes back (%s)" % (previous[0].decode(), run))
            rose = rose or len(set(run)) > 1
            run = []
        previous = key
        words = [w for w in line.split(b" ") if w.endswith(b"%")]
        if words:
            run.append(int(words[0][:-1]))
    check(rose, "phases: a percentage rises")
    last = [l for l in screen(out) if l.strip()]
    check(not any(l.startswith(b"kbeval: ") for l in last), "phases: the last screen holds no progress line")
    if kbcheck:
        rc, out, _ = under_terminal([kbcheck, "--profile", kb],
                                    dict(env, KBEVAL_PROGRESS_DELAY="0", KBEVAL_THREADS="1"))
        names = set(line.split(b" ")[1] for line in shown_lines(out) if line.startswith(b"kbcheck: "))
        check(rc == 0 and {b"olvasas", b"szabaly", b"rendezes"} <= names,
              "kbcheck --profile: reading, the rules and sorting are shown")
        last = [l for l in screen(out) if l.strip()]
        check(not any(l.startswith(b"kbcheck: ") for l in last) and b"LINE" in b"".join(last),
              "kbcheck --profile: the last screen holds the profile and no progress line")


def early(kbeval, d, env, smaller):
    """A run whose first table goes into the result while the rest is read
    (a large table that no rule names) and whose other tables are written
    at the end: the whole to write counts the bytes written before, so what
    is written never passes it."""
    kb = os.path.join(d, "early.kb")
    rows = 1500000 // smaller
    with open(kb, "w") as f:
        f.write("r(B)<-q(A,B)\n\na(A,B)\n")
        f.writelines("%d,early%d\n" % (i * 7919 % rows, i) for i in range(rows))
        f.write("\nq(A,B)\n")
        f.writelines("%d,late%d\n" % (i * 7919 % rows, i) for i in range(rows))
        f.write("\n")
    result = os.path.join(d, "early.result")
    rc, out, _ = under_terminal([kbeval, kb, result], dict(env, KBEVAL_PROGRESS_DELAY="0", KBEVAL_THREADS="1"))
    os.remove(result)
    check(rc == 0, "early: the run succeeds")
    shown = [(float(m.group(1)), float(m.group(2))) for line in shown_lines(out) if line.startswith(b"kbeval: iras")
             for m in [re.search(rb"([0-9.]+)/([0-9.]+) [KMG]B", line)] if m]
    check(shown, "early: the writing shows how much of the result is written")
    check(all(kesz <= osszes for kesz, osszes in shown), "early: the written part never passes the whole (%s)" % shown[-3:])


def kbsql_phases(kbsql, d, env):
    """kbsql --engine duckdb --progress: the same line, headed kbsql, through
    sending the tables, each rule's statement, the engine's sort, receiving
    the results and writing them; the last screen holds no progress line."""
    kb = os.path.join(d, "engine.kb")
    with open(kb, "w") as f:
        f.write("r(B,W)<-p(K,B),q(K,W)\ns(K)<-p(K,B),K>100\n\np(K,B)\n")
        f.writelines("%d,sor%d\n" % (i % 4000, i) for i in range(300000))
        f.write("\nq(K,W)\n")
        f.writelines("%d,w%d\n" % (k, j) for k in range(4000) for j in range(8))
        f.write("\n")
    rc, out, _ = under_terminal([kbsql, "--engine", "duckdb", "--progress", kb, os.path.join(d, "engine.result")],
                                dict(env, KBEVAL_PROGRESS_DELAY="0"))
    check(rc == 0, "kbsql: the run succeeds")
    names = set(line.split(b" ")[1] for line in shown_lines(out) if line.startswith(b"kbsql: "))
    for phase in [b"kuldes", b"szabaly", b"rendezes", b"fogadas"]:
        check(phase in names, "kbsql: %s is shown" % phase.decode())
    last = [l for l in screen(out) if l.strip()]
    check(not any(l.startswith(b"kbsql: ") for l in last), "kbsql: the last screen holds no progress line")


if __name__ == "__main__":
    main()

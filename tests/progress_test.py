#!/usr/bin/env python3
"""kbeval's progress line: shown on a terminal only, erased at the end and
before an error message, at most ten updates a second, and never a change
to the result.

    python3 tests/progress_test.py PATH/TO/kbeval

Runs kbeval under a pseudo-terminal (stdout and stderr on it) on a
knowledge base whose evaluation takes over a second, and with stderr on a
pipe. Exits non-zero on the first failure."""
import os
import pty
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


def check(condition, what):
    if not condition:
        print("FAIL " + what)
        sys.exit(1)
    print("PASS " + what)


def main():
    kbeval = os.path.abspath(sys.argv[1])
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

        missing = os.path.join(d, "no", "such", "folder", "r.result")
        rc, out, took = under_terminal([kbeval, kb, missing], env)
        message = b"Az eredmeny nem irhato: " + missing.encode()
        check(rc == 2 and message in out, "terminal: the write error is reported")
        if b"kbeval: " in out:
            check(out.index(message) > out.rindex(ERASE) and out.endswith(b"\r\n"),
                  "terminal: the line is erased before the message")


if __name__ == "__main__":
    main()

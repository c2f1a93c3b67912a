#!/usr/bin/env bash
# Checks that the examples quoted in README.md, man/kbeval.1 and man/kbcheck.1 are the
# example files themselves, so the documentation cannot drift from what the
# example tests run.
#
#   bash examples/check_docs.sh [PROJECT_ROOT]
#
# README.md: a line <!-- file: PATH --> marks the next ``` block, which must
# hold exactly the content of PATH.
# man/kbeval.1: a comment line .\" file: PATH marks the next .nf/.fi block,
# which must hold exactly the content of PATH; .\" part of: PATH marks one that
# must be a run of whole consecutive lines of PATH. Roff escapes used in such
# blocks (\& \- \(aq \e) are undone before comparing.
#
# Prints one line per block and exits non-zero when a block differs, a named
# file is missing, or a document holds no marked block at all.
set -u
root=${1:-$(dirname "$0")/..}
cd "$root" || exit 2

check() {  # DOC FORMAT(md|roff)
  awk -v doc="$1" -v fmt="$2" '
    function slurp(path,   s, line, r) {
      s = ""
      while ((r = (getline line < path)) > 0) s = s line "\n"
      close(path)
      return r < 0 ? "\001missing" : s
    }
    function unroff(t) {
      gsub(/\\&/, "", t); gsub(/\\-/, "-", t); gsub(/\\\(aq/, "\047", t); gsub(/\\e/, "\\", t)
      return t
    }
    function finish(   want) {
      want = slurp(path)
      blocks++
      if (want == "\001missing") { print "FAIL " doc ": " path " is missing"; bad++ }
      else if (mode == "file" ? buf != want : index(want, buf) == 0 || (index(want, buf) > 1 && substr(want, index(want, buf) - 1, 1) != "\n")) {
        print "FAIL " doc " (line " start "): the block differs from " (mode == "file" ? "" : "every part of ") path
        bad++
      } else print "PASS " doc " (line " start "): " (mode == "file" ? "" : "part of ") path
      path = ""; inblock = 0
    }
    fmt == "md" && !inblock && match($0, /^<!-- file: [^ ]+ -->$/) {
      path = substr($0, 12, length($0) - 15); mode = "file"; next
    }
    fmt == "md" && path != "" && /^```/ {
      if (!inblock) { inblock = 1; buf = ""; start = NR + 1; next }
      finish(); next
    }
    fmt == "roff" && !inblock && /^\.\\" (file|part of): / {
      mode = ($2 == "file:") ? "file" : "part"
      path = $NF; next
    }
    fmt == "roff" && path != "" && /^\.nf/ { inblock = 1; buf = ""; start = NR + 1; next }
    fmt == "roff" && inblock && /^\.fi/ { finish(); next }
    inblock { buf = buf (fmt == "roff" ? unroff($0) : $0) "\n" }
    END {
      if (inblock) { print "FAIL " doc ": unterminated block at line " start; bad++ }
      if (!blocks) { print "FAIL " doc ": no marked example block"; bad++ }
      exit bad > 0
    }
  ' "$1"
}

status=0
check README.md md || status=1
check man/kbeval.1 roff || status=1
check man/kbcheck.1 roff || status=1
exit "$status"

#!/usr/bin/env bash
# kbcheck's command line through the real binary: --help, --version, usage
# errors, an unreadable knowledge base, --all and --format=json on a
# mistake repeated a thousand times, and --profile and --plan on every
# example.
#
#   bash tests/kbcheck_cli_test.sh PATH/TO/kbcheck EXAMPLES_DIR
set -u
KBCHECK=$1 EXAMPLES=$2
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
failed=0
expect() {  # WHAT CONDITION...
  local what=$1; shift
  if "$@"; then echo "PASS $what"; else echo "FAIL $what"; failed=1; fi
}

"$KBCHECK" --help >"$T/out" 2>"$T/err"; rc=$?
expect "--help: exit 0, usage on stdout" test $rc -eq 0 -a ! -s "$T/err"
expect "--help names --profile" grep -q -- --profile "$T/out"
"$KBCHECK" --version >"$T/out" 2>"$T/err"; rc=$?
expect "--version: exit 0, one line" test $rc -eq 0 -a "$(wc -l <"$T/out")" -eq 1
# --all and --format belong to the findings; one mode, one KB.
for args in "" "a b" "--profile" "--plan" "--bogus" "--all" "--format=json" "--format=xml a" "--format a" \
  "--all --profile a" "--plan --all a" "--format=json --profile a" "--plan --format=text a" \
  "--profile --plan a" "--plan --plan a" "--all a b"; do
  # shellcheck disable=SC2086
  "$KBCHECK" $args >"$T/out" 2>"$T/err"; rc=$?
  expect "usage error ($args): exit 2, usage on stderr" test $rc -eq 2 -a ! -s "$T/out" -a -s "$T/err"
done

for args in "$T/missing.kb" "--profile $T/missing.kb" "--plan $T/missing.kb" "$T"; do
  # shellcheck disable=SC2086
  "$KBCHECK" $args >"$T/out" 2>"$T/err"; rc=$?
  expect "unreadable ($args): exit 2 and kbeval's message" \
    grep -q "^A tudasbazis nem olvashato: .* (.*)$" "$T/err"
  expect "unreadable ($args): exit 2, nothing on stdout" test $rc -eq 2 -a ! -s "$T/out"
done

# A mistake on a thousand lines (and another on 21): the summary lines are
# covered by the fixture tests/kbcheck/repeated; here --all shows every
# finding, and --format=json gives every finding as one valid JSON object
# per line, with or without --all, in any order of the options. The exit
# status counts what the summary leaves out.
repeated=$(dirname "$0")/kbcheck/repeated.kb
for args in "--all" "--all --format=text" "--format=text --all"; do
  # shellcheck disable=SC2086
  "$KBCHECK" $args "$repeated" >"$T/out" 2>"$T/err"; rc=$?
  expect "$args: exit 1, every finding and no summary" test $rc -eq 1 -a ! -s "$T/err" \
    -a "$(grep -c ': warning: ' "$T/out")" -eq 1022 -a "$(wc -l <"$T/out")" -eq 1022
done
"$KBCHECK" "$repeated" >"$T/out" 2>"$T/err"; rc=$?
expect "summarised: exit 1 with 43 lines" test $rc -eq 1 -a "$(wc -l <"$T/out")" -eq 43
for args in "--format=json" "--all --format=json" "--format=json --all" "--format=text --format=json"; do
  # shellcheck disable=SC2086
  "$KBCHECK" $args "$repeated" >"$T/out" 2>"$T/err"; rc=$?
  expect "$args: exit 1, nothing on stderr" test $rc -eq 1 -a ! -s "$T/err"
  expect "$args: every finding, one JSON object a line" python3 -c '
import json, sys
lines = open(sys.argv[1], "rb").read().decode("utf-8").split("\n")
assert lines.pop() == ""
kinds = {}
for line in lines:
    o = json.loads(line)
    assert list(o) == ["file", "line", "column", "kind", "message"], o
    assert o["file"] == sys.argv[2] and o["message"]
    assert type(o["line"]) is int and type(o["column"]) is int
    kinds[o["kind"]] = kinds.get(o["kind"], 0) + 1
assert kinds == {"two-char-operator": 21, "unknown-table": 1, "cell-count": 1000}, kinds
' "$T/out" "$repeated"
done
# Without findings: no output at all, exit 0.
"$KBCHECK" --format=json "$EXAMPLES/family.kb" >"$T/out" 2>"$T/err"; rc=$?
expect "--format=json without findings: exit 0, no output" test $rc -eq 0 -a ! -s "$T/out" -a ! -s "$T/err"

for kb in "$EXAMPLES"/*.kb; do
  "$KBCHECK" --profile "$kb" >"$T/out" 2>"$T/err"; rc=$?
  rules=$(grep -c . < <(sed '/^$/q' "$kb"))
  expect "--profile $(basename "$kb"): exit 0, one line per rule" \
    test $rc -eq 0 -a ! -s "$T/err" -a "$(grep -cE '^ *[0-9]+  ' "$T/out")" -eq "$rules"
  expect "--profile $(basename "$kb"): header and phase times" \
    grep -qE '^LINE  BOUND +DERIVED +MS(  ORDER  STEPS)?$' "$T/out"
  expect "--profile $(basename "$kb"): phase times" \
    test "$(grep -cE '^(read|rules|normalisation) +[0-9.]+ ms$' "$T/out")" -eq 3
done

for kb in "$EXAMPLES"/*.kb; do
  "$KBCHECK" --plan "$kb" >"$T/out" 2>"$T/err"; rc=$?
  rules=$(grep -c . < <(sed '/^$/q' "$kb"))
  expect "--plan $(basename "$kb"): exit 0, a plan per rule, each with its merge" \
    test $rc -eq 0 -a ! -s "$T/err" -a "$(grep -c '^line [0-9]*: ' "$T/out")" -eq "$rules" \
      -a "$(grep -c '^  merge   new table' "$T/out")" -ge 1
done

# --why on every example: the first row of the last table of its result is
# explained (exit 0, a stored line or a rule under it); a row of no table is not.
for kb in "$EXAMPLES"/*.kb; do
  expected=${kb%.kb}.expected
  [ -f "$expected" ] || continue
  block=$(awk 'BEGIN{RS=""} {b=$0} END{print b}' "$expected")
  row="$(sed -n 1p <<<"$block" | sed 's/(.*//')($(sed -n 2p <<<"$block"))"
  "$KBCHECK" --why "$row" "$kb" >"$T/out" 2>"$T/err"; rc=$?
  expect "--why $row $(basename "$kb"): exit 0, explained" \
    test $rc -eq 0 -a ! -s "$T/err" -a "$(head -1 "$T/out")" = "$row" -a "$(grep -cE ': (stored in|rule) ' "$T/out")" -ge 1
  "$KBCHECK" --why "no_such_table(1)" "$kb" >"$T/out" 2>"$T/err"; rc=$?
  expect "--why no_such_table(1) $(basename "$kb"): exit 1" \
    grep -q "no rule derives no_such_table and the knowledge base does not store this row" "$T/out"
done
for args in "--why" "--why r(1)" "--depth=0 --why r(1) x.kb" "--bogus --why r(1) x.kb"; do
  # shellcheck disable=SC2086
  "$KBCHECK" $args >"$T/out" 2>"$T/err"; rc=$?
  expect "usage error ($args): exit 2" test $rc -eq 2 -a ! -s "$T/out" -a -s "$T/err"
done

# A rule of several relation atoms shows the order they were joined in and
# the rows of each step: the selective d(A,B) joins before the second p.
printf 's(A,B)<-p(A,M),p(B,M),d(A,B)\n\np(i,m)\n1,7\n2,7\n3,7\n4,7\n\nd(a,b)\n1,2\n\n' >"$T/plan.kb"
"$KBCHECK" --profile "$T/plan.kb" >"$T/out" 2>"$T/err"
expect "--profile: join order and steps" grep -qE '^ +1  4,4,1 +1 +[0-9.]+  1,3,2  4,1,1$' "$T/out"
exit $failed

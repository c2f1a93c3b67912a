#!/usr/bin/env bash
# kbsql's command line without an engine: usage errors, the printed script
# holding nothing of the knowledge base's bytes but as hex or in a safe
# comment, and a run stopped by a signal, which stops the client, removes
# its folder and ends by that signal.
#
#   kbsql_cli_test.sh KBSQL SOURCE_DIR
set -uo pipefail
kbsql=$1 src=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/kbsql-cli.XXXXXX")
trap 'rm -rf "$work"' EXIT
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }
kb=$src/tests/data/saturating_numbers_and_raw_bytes.kb

# 1. Usage errors: status 1, the usage on standard error, nothing else.
usage_case() {
  "$kbsql" "$@" >"$work/out" 2>"$work/err"
  local status=$?
  [ "$status" = 1 ] || fail "kbsql $*: status $status, not 1"
  [ -s "$work/out" ] && fail "kbsql $*: wrote on standard output"
  grep -q '^Hasznalat: kbsql' "$work/err" || fail "kbsql $*: no usage"
}
usage_case
usage_case --engine
usage_case --engine sqlite "$kb" "$work/r"
usage_case --dialect oracle "$kb"
usage_case --dialect duckdb "$kb" "$work/r"
usage_case --engine duckdb "$kb"
usage_case --engine duckdb "$kb" "$work/r" "$kb"
usage_case --dialect duckdb --engine duckdb "$kb" "$work/r"
usage_case --dialect duckdb --keep "$kb"
usage_case --engine duckdb --data d "$kb" "$work/r"
usage_case --engine duckdb --bogus "$kb" "$work/r"
usage_case --engine duckdb --cluster c "$kb" "$work/r"
usage_case --dialect clickhouse --cluster c "$kb"
usage_case --engine clickhouse --cluster "$kb" "$work/r"

# 2. The script is printable ASCII, whatever bytes the knowledge base holds
#    (NUL, 0xff, tabs, a "\r" in a rule): cells go as hex, rule texts into
#    comments with every other byte as \xHH.
printf 'h(X)<-p(X),X>\x27\r\xff\n\np(a)\n\x00\n' >"$work/odd.kb"
for dialect in postgres duckdb clickhouse; do
  for k in "$kb" "$work/odd.kb"; do
    "$kbsql" --dialect "$dialect" "$k" >"$work/script" 2>"$work/err" || fail "--dialect $dialect $k: $(cat "$work/err")"
    LC_ALL=C grep -q '[^ -~]' "$work/script" && fail "--dialect $dialect $k: a byte beyond printable ASCII"
  done
done
grep -q "^-- line 1: h(X)<-p(X),X>'\\\\x0D\\\\xFF$" "$work/script" || fail "the rule's comment: $(grep -- '-- line 1' "$work/script")"

# 3. Stopped by a signal: a client that takes the script and then waits.
mkdir -p "$work/tmp"
printf '#!/bin/sh\necho $$ >"%s"\ncat >/dev/null\nexec sleep 60\n' "$work/client.pid" >"$work/slow-client"
chmod +x "$work/slow-client"
TMPDIR=$work/tmp KBSQL_DUCKDB=$work/slow-client "$kbsql" --engine duckdb "$kb" "$work/r" &
pid=$!
sleep 1
kill -TERM "$pid"
start=$SECONDS
wait "$pid"
status=$?
[ "$status" = 143 ] || fail "stopped by SIGTERM: status $status, not 143"
((SECONDS - start < 10)) || fail "stopped by SIGTERM: took $((SECONDS - start)) s"
[ -z "$(ls -A "$work/tmp")" ] || fail "stopped by SIGTERM: left $(ls -A "$work/tmp")"
[ -e "$work/r" ] && fail "stopped by SIGTERM: wrote a result"
kill -0 "$(cat "$work/client.pid")" 2>/dev/null && fail "stopped by SIGTERM: the client runs on"

echo "kbsql_cli_test: $fails failures"
[ "$fails" = 0 ]

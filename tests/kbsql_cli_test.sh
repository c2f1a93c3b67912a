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

# 4. The engine's error, not the statement a client echoes before it: a
#    clickhouse-client that fails midway through a long INSERT.
mkdir -p "$work/bin"
cat >"$work/bin/clickhouse-client" <<'SH'
#!/bin/sh
cat >/dev/null
printf 'Error on processing query: INSERT INTO t0_h VALUES %s\n' "$(head -c 100000 /dev/zero | tr '\0' x)" >&2
echo "Code: 210, e.displayText() = DB::NetException: Connection reset by peer, while writing to socket (127.0.0.1:9000), e.what() = DB::NetException" >&2
exit 210
SH
chmod +x "$work/bin/clickhouse-client"
PATH=$work/bin:$PATH "$kbsql" --engine clickhouse "$kb" "$work/r" 2>"$work/err"
status=$?
want="A(z) clickhouse motor hibat jelzett: Code: 210. Connection reset by peer, while writing to socket (127.0.0.1:9000)"
[ "$status" = 2 ] || fail "a failing client: status $status, not 2"
[ "$(cat "$work/err")" = "$want" ] || fail "a failing client: [$(head -c 300 "$work/err")], not [$want]"

# 5. Results that are not what the script asked for: status 2, one line
#    that says what was wrong, the result untouched. Stand-ins that run no
#    SQL: a duckdb that writes RESULT_LINE into every result file the
#    script names (one table's lines, without its number), and a psql that
#    prints it (each line opening with its table's number) and goes on
#    running until kbsql, refusing the line, stops it.
cat >"$work/bin/fake-duckdb" <<'SH'
#!/bin/sh
sed -n "s/^COPY (.*) TO '\([^']*\)' (FORMAT.*/\1/p" | while read -r f; do
  if [ -n "${RESULT_LINE+x}" ]; then printf '%b' "$RESULT_LINE" >"$f"; fi
done
SH
cat >"$work/bin/psql" <<'SH'
#!/bin/sh
cat >/dev/null
printf '%b' "$RESULT_LINE"
exec sleep 5
SH
chmod +x "$work/bin/fake-duckdb" "$work/bin/psql"
printf '\np(a,b)\nx,y\n' >"$work/one.kb"
bad_result() {  # engine, the result (printf %b), expected part of the message
  echo old >"$work/r"
  RESULT_LINE=$2 KBSQL_DUCKDB=$work/bin/fake-duckdb PATH=$work/bin:$PATH "$kbsql" --engine "$1" "$work/one.kb" "$work/r" 2>"$work/err"
  local status=$?
  [ "$status" = 2 ] || fail "$1 result [$2]: status $status, not 2"
  [ "$(wc -l <"$work/err")" = 1 ] || fail "$1 result [$2]: not one line: $(cat "$work/err")"
  grep -qF -- "$3" "$work/err" || fail "$1 result [$2]: no \"$3\" in: $(cat "$work/err")"
  [ "$(cat "$work/r")" = old ] || fail "$1 result [$2]: the result was changed"
}
bad_result duckdb 'x\n' "A(z) duckdb motor valasza hibas: too few cells in a line of table 0"
bad_result duckdb 'x\ty\tz\n' "too many cells in a line of table 0"
bad_result duckdb '\\xZZ\ty\n' "a cell with a broken escape in table 0"
bad_result postgres '7\t78\t79\n' "A(z) postgres motor valasza hibas: unexpected line from the engine: 7"
bad_result postgres 'zero\t78\t79\n' "unexpected line from the engine: zero"
bad_result postgres '0\t7\t79\n' "a cell that is not hex in table 0"
echo old >"$work/r"
KBSQL_DUCKDB=$work/bin/fake-duckdb "$kbsql" --engine duckdb "$work/one.kb" "$work/r" 2>"$work/err"
[ "$?" = 2 ] || fail "no result file: status not 2"
grep -q "A(z) duckdb motor nem adta az eredmenyt: .*/e0.tsv" "$work/err" || fail "no result file: $(cat "$work/err")"
[ "$(cat "$work/r")" = old ] || fail "no result file: the result was changed"
# Good lines give kbeval's text; a last line without its end counts.
for line in 'x\ty\n' 'x\ty'; do
  RESULT_LINE=$line KBSQL_DUCKDB=$work/bin/fake-duckdb "$kbsql" --engine duckdb "$work/one.kb" "$work/r" 2>"$work/err" ||
    fail "good result [$line]: $(cat "$work/err")"
  [ "$(cat "$work/r")" = "$(printf '\np(a,b)\nx,y\n')" ] || fail "good result [$line]: $(cat "$work/r")"
done

echo "kbsql_cli_test: $fails failures"
[ "$fails" = 0 ]

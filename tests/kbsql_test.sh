#!/usr/bin/env bash
# kbsql on a real engine gives the same result bytes as kbeval: on every
# example, every tests/data fixture, the fuzz corpus and COUNT random
# knowledge bases (kbsql_veletlen, seed SEED), all through one client
# session, and a few alone; and its failures: the engine's own message,
# status 2, the result untouched, and nothing left behind in the engine or
# on disk.
#
#   kbsql_test.sh postgres|duckdb|clickhouse|clickhouse-cluster KBEVAL KBSQL VELETLEN SOURCE_DIR SEED COUNT
#
# postgres: run inside tests/engines/with-postgres.sh (PG* set). duckdb:
# KBSQL_DUCKDB, or SOURCE_DIR/tools/duckdb-cli when it can run.
# clickhouse: inside tests/engines/with-clickhouse.sh (KB_CLICKHOUSE_* set),
# clickhouse-cluster inside it with --cluster: every run on the cluster.
# Exits 77 (skipped) when the engine is not there.
set -uo pipefail
motor=$1 kbeval=$2 kbsql=$3 veletlen=$4 src=$5 mag=$6 db=$7

if [ "$motor" = duckdb ] && [ -z "${KBSQL_DUCKDB:-}" ]; then
  KBSQL_DUCKDB=$src/tools/duckdb-cli
  if ! [ -x "$KBSQL_DUCKDB" ] || ! echo "SELECT 1;" | "$KBSQL_DUCKDB" >/dev/null 2>&1; then
    echo "kbsql_test: no DuckDB (tools/duckdb-cli cannot run: bash tools/setup.sh installs it)"
    exit 77
  fi
  export KBSQL_DUCKDB
fi

# The engine as kbsql's command line names it.
case $motor in
  clickhouse) engine=(--engine "$KB_CLICKHOUSE_ENGINE") ;;
  clickhouse-cluster) engine=(--engine "$KB_CLICKHOUSE_ENGINE" --cluster "$KB_CLICKHOUSE_CLUSTER") ;;
  *) engine=(--engine "$motor") ;;
esac

work=$(mktemp -d "${TMPDIR:-/tmp}/kbsql-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
# kbsql's own temporary folders go here, to show that none stays.
export TMPDIR=$work/tmp
mkdir -p "$TMPDIR" "$work/random" "$work/out"
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }

# Nothing of a run may stay: no kbsql schema in PostgreSQL, no kbsql
# database on any ClickHouse server, no folder.
nothing_left() {
  if [ "$motor" = postgres ]; then
    local n
    n=$(psql -X -At -c "SELECT count(*) FROM pg_namespace WHERE nspname LIKE 'kbsql%'")
    [ "$n" = 0 ] || fail "$1: $n kbsql schemas left in the database"
  elif [ "${motor%-cluster}" = clickhouse ]; then
    local port n
    for port in $KB_CLICKHOUSE_PORTS; do
      n=$(clickhouse-client --port "$port" --query "SELECT count() FROM system.databases WHERE name LIKE 'kbsql%'" </dev/null)
      [ "$n" = 0 ] || fail "$1: $n kbsql databases left on the server at port $port"
    done
  fi
  [ -z "$(ls -A "$TMPDIR")" ] || fail "$1: left in TMPDIR: $(ls -A "$TMPDIR")"
}

"$veletlen" "$mag" "$db" "$work/random" || { echo "kbsql_veletlen failed"; exit 1; }
# On DuckDB positions are BIGINT unless a rule's product of tables read from
# the file needs more bits: ten atoms of a table of 103 rows make every
# position a HUGEINT (that rule derives nothing), and the other rules' rows,
# ties of joined cells and a last duplicate among them, keep their order.
if [ "$motor" = duckdb ]; then
  {
    printf "e(X0)<-a(X0,'none')"
    for i in 1 2 3 4 5 6 7 8 9; do printf ",a(X%d,'none')" "$i"; done
    printf "\ns(X,Y)<-a(X,Y)\nt(X,Z)<-a(X,Y),a(Z,Y)\na(Y,X)<-a(X,Y),X<'x3'\n\na(p,q)\n"
    for i in $(seq 0 99); do printf "x%d,y%d\n" $((i % 7)) $((i % 5)); done
    printf "x,yz\nxy,z\nx,yz\n"
  } >"$work/random/hugeint_positions.kb"
  "$kbsql" --dialect duckdb "$work/random/hugeint_positions.kb" | grep -q "sor HUGEINT" ||
    fail "hugeint_positions.kb: the positions are not HUGEINT"
  # Cells are VARCHAR where every cell and literal is plain text; a literal
  # that is not (a backslash, a byte beyond ASCII) makes them BLOBs, also
  # when every cell read is plain.
  "$kbsql" --dialect duckdb "$src/examples/family.kb" | grep -q "c0 VARCHAR NOT NULL" ||
    fail "family.kb: plain text cells are not VARCHAR"
  printf "r(X)<-a(X,'\\\\q')\nn(X,T)<-a(X,Y),T='\303\251'\n\na(p,q)\nx,y\n'q',z\n" >"$work/random/literal_not_plain_text.kb"
  "$kbsql" --dialect duckdb "$work/random/literal_not_plain_text.kb" | grep -q "c0 BLOB NOT NULL" ||
    fail "literal_not_plain_text.kb: the cells are not BLOBs"
  # A run on a database of its own numbers the rows read by their rowid (the
  # runs below check the bytes); a printed script keeps the positions.
  "$kbsql" --engine duckdb --explain "$src/tests/data/merge_cuts_and_pads_width.kb" "$work/explained" 2>"$work/explain" ||
    fail "--explain: $(tail -1 "$work/explain")"
  grep -q "coalesce(sor, rowid)" "$work/explain" || fail "an engine run does not number the rows read by rowid"
  "$kbsql" --dialect duckdb "$src/tests/data/merge_cuts_and_pads_width.kb" | grep -q "rowid" &&
    fail "a printed script numbers rows by rowid"
fi
kbs=("$src"/examples/*.kb "$src"/tests/data/*.kb "$src"/fuzz/corpus/*.kb "$work"/random/*.kb)

# 1. All of them through one client session.
args=()
for i in "${!kbs[@]}"; do args+=("${kbs[$i]}" "$work/out/$i.sql"); done
if ! "$kbsql" "${engine[@]}" "${args[@]}" 2>"$work/err"; then
  fail "the shared session: $(head -c 500 "$work/err")"
fi
for i in "${!kbs[@]}"; do
  "$kbeval" "${kbs[$i]}" "$work/out/$i.native"
  cmp -s "$work/out/$i.native" "$work/out/$i.sql" || fail "not kbeval's bytes: ${kbs[$i]} (the shared session)"
done
nothing_left "the shared session"

# 2. Alone, each knowledge base in a client of its own; a result's reader
#    writes it to standard output.
for kb in "$src"/examples/family.kb "$src"/tests/data/saturating_numbers_and_raw_bytes.kb \
          "$src"/tests/data/merge_cuts_and_pads_width.kb "$src"/tests/data/sort_joined_keys_last_duplicate_survives.kb; do
  "$kbeval" "$kb" "$work/native"
  "$kbsql" "${engine[@]}" "$kb" /dev/stdout >"$work/alone" 2>"$work/err" || fail "alone: $kb: $(cat "$work/err")"
  cmp -s "$work/native" "$work/alone" || fail "not kbeval's bytes alone: $kb"
  # A given database runs in a transaction, whose rows carry positions.
  if [ "$motor" = duckdb ]; then
    "$kbsql" --engine "duckdb:$work/given.db" "$kb" "$work/given" 2>"$work/err" || fail "given database: $kb: $(cat "$work/err")"
    cmp -s "$work/native" "$work/given" || fail "not kbeval's bytes on a given database: $kb"
  fi
done
nothing_left "the runs alone"

# 3. Failures: the engine's message, status 2, the result untouched.
echo "old" >"$work/keep.result"
expect_failure() {  # what, expected part of the message, command...
  local what=$1 part=$2
  shift 2
  "$@" >"$work/stdout" 2>"$work/err"
  local status=$?
  [ "$status" = 2 ] || fail "$what: status $status, not 2"
  [ "$(wc -l <"$work/err")" = 1 ] || fail "$what: not one line on stderr: $(cat "$work/err")"
  grep -q -- "$part" "$work/err" || fail "$what: no \"$part\" in: $(cat "$work/err")"
  [ "$(cat "$work/keep.result")" = old ] || fail "$what: the result was changed"
}
expect_failure "a missing knowledge base" "A tudasbazis nem olvashato: $work/none.kb" \
  "$kbsql" "${engine[@]}" "$work/none.kb" "$work/keep.result"
if [ "$motor" = postgres ]; then
  expect_failure "an engine that is not there" "A(z) postgres motor hibat jelzett: psql: error:" \
    "$kbsql" --engine "postgres:host=$work/no-server" "$src/examples/family.kb" "$work/keep.result"
  # A statement the server refuses: a schema that exists already (a kept run's).
  "$kbsql" --engine postgres --keep "$src/examples/family.kb" "$work/kept.result" 2>/dev/null ||
    fail "--keep: the run failed"
  kept=$(psql -X -At -c "SELECT nspname FROM pg_namespace WHERE nspname LIKE 'kbsql%'")
  [ -n "$kept" ] && psql -X -q -c "SELECT count(*) FROM $kept.t1" >/dev/null || fail "--keep kept no schema"
  psql -X -q -c "DROP SCHEMA $kept CASCADE" >/dev/null 2>&1
elif [ "${motor%-cluster}" = clickhouse ]; then
  expect_failure "an engine that is not there" "A(z) clickhouse motor hibat jelzett: Code: 210." \
    "$kbsql" --engine clickhouse:127.0.0.1:1 "$src/examples/family.kb" "$work/keep.result"
  expect_failure "a cluster the server does not know" "A(z) kbsql_nincs klaszter nincs" \
    "$kbsql" --engine "$KB_CLICKHOUSE_ENGINE" --cluster kbsql_nincs "$src/examples/family.kb" "$work/keep.result"
  # --keep: the database stays, with the tables' rows, on every server.
  "$kbsql" "${engine[@]}" --keep "$src/tests/data/large_product_beyond_999_rows.kb" "$work/kept.result" 2>/dev/null ||
    fail "--keep: the run failed"
  rows=0
  for port in $KB_CLICKHOUSE_PORTS; do
    kept=$(clickhouse-client --port "$port" --query "SELECT name FROM system.databases WHERE name LIKE 'kbsql%'" </dev/null)
    [ -n "$kept" ] || fail "--keep kept no database on the server at port $port"
    local_table=t2
    [ "$motor" = clickhouse-cluster ] && local_table=t2_l
    n=$(clickhouse-client --port "$port" --query "SELECT count() FROM $kept.$local_table" </dev/null)
    # Rows go to every shard: each holds a part of the 2400.
    [ "$motor" = clickhouse-cluster ] && { [ "$n" -gt 0 ] && [ "$n" -lt 2400 ] || fail "shard at port $port holds $n of 2400 rows"; }
    rows=$((rows + n))
    clickhouse-client --port "$port" --query "DROP DATABASE $kept" </dev/null
    [ "$motor" = clickhouse ] && break
  done
  [ "$rows" = 2400 ] || fail "--keep: $rows rows of t2 kept, not 2400"
  # A signal during the run: it ends by that signal and drops what it made.
  "$kbsql" "${engine[@]}" "$src/tests/data/many_rules_tables_columns_atoms.kb" "$work/keep.result" 2>/dev/null &
  pid=$!
  sleep 3
  kill -TERM "$pid"
  wait "$pid"
  status=$?
  [ "$status" = 143 ] || fail "a signal: status $status, not 143"
else
  expect_failure "a client that cannot start" "A(z) duckdb kliense nem indithato: $work/no-duckdb" \
    env KBSQL_DUCKDB="$work/no-duckdb" "$kbsql" --engine duckdb "$src/examples/family.kb" "$work/keep.result"
  expect_failure "an engine that fails" "A(z) duckdb motor hibat jelzett:" \
    "$kbsql" --engine "duckdb:$work/no-such-folder/x.db" "$src/examples/family.kb" "$work/keep.result"
fi
nothing_left "the failures"

# 4. The printed script with its data files runs on the engine's client
#    (ClickHouse's server reads the data files: not tested here).
if [ "${motor%-cluster}" = clickhouse ]; then
  echo "kbsql_test $motor: ${#kbs[@]} knowledge bases, $fails failures"
  [ "$fails" = 0 ]
  exit
fi
mkdir -p "$work/printed"
(cd "$work/printed" && "$kbsql" --dialect "$motor" --data data "$src/examples/family.kb" >family.sql) ||
  fail "--dialect failed"
if [ "$motor" = postgres ]; then
  sed -i 's/^COMMIT;$/ROLLBACK;/' "$work/printed/family.sql"
  (cd "$work/printed" && psql -X -q -v ON_ERROR_STOP=1 -f family.sql) >/dev/null 2>&1 || fail "the printed script failed"
else
  (cd "$work/printed" && "$KBSQL_DUCKDB" family.db <family.sql) >/dev/null 2>&1 || fail "the printed script failed"
fi
# e4.* is the ancestor table's result: as many lines as kbeval's rows.
n=$(cat "$work/printed/data/e4".* | wc -l)
rows=$(("$("$kbeval" "$src/examples/family.kb" /dev/stdout | sed -n '/^ancestor(A,D)$/,/^$/p' | wc -l)" - 2))
[ "$n" = "$rows" ] || fail "the printed script's ancestor table has $n rows, not $rows"

echo "kbsql_test $motor: ${#kbs[@]} knowledge bases, $fails failures"
[ "$fails" = 0 ]

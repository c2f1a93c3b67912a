#!/usr/bin/env bash
# On a ClickHouse cluster the joins run on the shards: kbsql gives kbeval's
# bytes for knowledge bases whose rules join two and three atoms (and one
# with a product), and every server other than the one kbsql talks to has
# joined its own part of a table (t<i>_l) with a right side sent to it, as
# its query log shows.
#
#   kbsql_shards_test.sh KBEVAL KBSQL SOURCE_DIR
#
# Run inside tests/engines/with-clickhouse.sh --cluster with
# KB_CLICKHOUSE_LOG_QUERIES=1. Exits 77 (skipped) without a cluster.
set -uo pipefail
kbeval=$1 kbsql=$2 src=$3
[ -n "${KB_CLICKHOUSE_CLUSTER:-}" ] || { echo "kbsql_shards_test: no cluster"; exit 77; }
work=$(mktemp -d "${TMPDIR:-/tmp}/kbsql-shards.XXXXXX")
trap 'rm -rf "$work"' EXIT
fails=0
fail() { echo "FAIL $*"; fails=$((fails + 1)); }

for kb in "$src/examples/family.kb" "$src/examples/flights.kb" "$src/tests/data/large_product_beyond_999_rows.kb"; do
  "$kbeval" "$kb" "$work/expected" || fail "$kb: kbeval failed"
  "$kbsql" --engine "$KB_CLICKHOUSE_ENGINE" --cluster "$KB_CLICKHOUSE_CLUSTER" "$kb" "$work/result" ||
    fail "$kb: kbsql failed"
  cmp -s "$work/expected" "$work/result" || fail "$kb: not kbeval's bytes"
done

for port in ${KB_CLICKHOUSE_PORTS#* }; do
  n=0
  for _ in $(seq 100); do
    n=$(clickhouse-client --port "$port" --query "SELECT count() FROM system.query_log WHERE type = 2
          AND is_initial_query = 0 AND match(query, '_l +GLOBAL ALL INNER JOIN')" </dev/null 2>/dev/null) || n=0
    [ "$n" -gt 0 ] && break
    sleep 0.2
  done
  [ "$n" -gt 0 ] || fail "the server at port $port ran no join of its own part"
done
((fails == 0)) && echo "ok: the joins ran on every shard, the results are kbeval's"
exit $((fails > 0))

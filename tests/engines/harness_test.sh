#!/usr/bin/env bash
# The engine harness: starts the servers, answers one query, passes the
# command's exit status on, and leaves no server and no folder behind.
#
#   tests/engines/harness_test.sh postgres|clickhouse|clickhouse-cluster
#
# Exits 77 (skipped) when the engine is not installed.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/kb-harness-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

case "${1:-}" in
  postgres)
    run=("$here/with-postgres.sh")
    # The query, and where the server was, for the checks after it ended.
    query='echo "$PGHOST" >"$1/where"; psql -X -qAt -v ON_ERROR_STOP=1 -c "SELECT 40 + 2" </dev/null'
    expected=42
    gone() { [ ! -e "$(cat "$work/where")" ]; } ;;
  clickhouse | clickhouse-cluster)
    run=("$here/with-clickhouse.sh")
    shards=1
    if [ "$1" = clickhouse-cluster ]; then run+=(--cluster); shards=2; fi
    # Through the cluster, the one query reaches both shards.
    query='echo "$KB_CLICKHOUSE_PORTS" >"$1/where"
      from=system.one; [ -z "${KB_CLICKHOUSE_CLUSTER:-}" ] || from="cluster($KB_CLICKHOUSE_CLUSTER, system.one)"
      timeout 60 clickhouse-client --host "$KB_CLICKHOUSE_HOST" --port "$KB_CLICKHOUSE_PORT" \
        --query "SELECT count() FROM $from" </dev/null'
    expected=$shards
    gone() {
      local port
      for port in $(cat "$work/where"); do
        ! timeout 10 clickhouse-client --host 127.0.0.1 --port "$port" --query "SELECT 1" \
          </dev/null >/dev/null 2>&1 || return 1
      done
    } ;;
  *) echo "usage: $0 postgres|clickhouse|clickhouse-cluster" >&2; exit 2 ;;
esac

# A temporary folder of this test's own holds the servers' folders, so that
# "left nothing behind" looks only at this run.
# (Open to all, for a server that runs as another user.)
export TMPDIR=$work/tmp
mkdir -p "$TMPDIR"
chmod 755 "$work" "$TMPDIR"

answer=$("${run[@]}" bash -c "$query" query "$work")
status=$?
((status == 77)) && exit 77
((status == 0)) || fail "the query failed with status $status"
[ "$answer" = "$expected" ] || fail "the query answered '$answer', not '$expected'"
gone || fail "a server or its folder is left after the command ended"
[ -z "$(ls -A "$TMPDIR")" ] || fail "left in the temporary folder: $(ls -A "$TMPDIR")"

# A failing command: its status comes back, and everything is removed.
"${run[@]}" bash -c 'exit 3'
status=$?
((status == 3)) || fail "a command that exits 3 came back as $status"
[ -z "$(ls -A "$TMPDIR")" ] || fail "left after a failing command: $(ls -A "$TMPDIR")"
echo "$1: harness ok"

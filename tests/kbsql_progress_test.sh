#!/usr/bin/env bash
# kbsql's progress line under a pseudo-terminal, through tools/duckdb-cli
# (or KBSQL_DUCKDB). Exits 77 when no DuckDB can run.
#
#   bash tests/kbsql_progress_test.sh PATH/TO/kbsql SOURCE_DIR
set -euo pipefail
kbsql=$1
src=$2
if [ -z "${KBSQL_DUCKDB:-}" ]; then
  KBSQL_DUCKDB=$src/tools/duckdb-cli
  if ! [ -x "$KBSQL_DUCKDB" ] || ! echo "SELECT 1;" | "$KBSQL_DUCKDB" >/dev/null 2>&1; then
    echo "kbsql_progress_test: no DuckDB (tools/duckdb-cli cannot run: bash tools/setup.sh installs it)"
    exit 77
  fi
  export KBSQL_DUCKDB
fi
exec python3 "$src/tests/progress_test.py" --kbsql="$kbsql"

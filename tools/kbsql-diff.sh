#!/usr/bin/env bash
# A longer differential run of kbsql against kbeval than CI's, by hand:
# ROUNDS rounds of COUNT random knowledge bases each (new seeds every
# round), on one engine, through tests/kbsql_test.sh. Stops at the first
# round with a difference and names the seed, which reproduces it.
#
#   bash tools/kbsql-diff.sh postgres|duckdb [ROUNDS [COUNT [BUILD_DIR]]]
#
# BUILD_DIR (default build) must hold kbeval, kbsql and tests/kbsql_veletlen
# (a build with KB_ENGINE_TESTS on).
set -euo pipefail
cd "$(dirname "$0")/.."
motor=${1:?usage: bash tools/kbsql-diff.sh postgres|duckdb [ROUNDS [COUNT [BUILD_DIR]]]}
rounds=${2:-20} count=${3:-1000} build=$(readlink -f "${4:-build}")
src=$PWD
for ((r = 1; r <= rounds; r++)); do
  seed=$((1000 + r))
  echo "round $r of $rounds: seed $seed, $count knowledge bases"
  args=("$build/kbeval" "$build/kbsql" "$build/tests/kbsql_veletlen" "$src" "$seed" "$count")
  harness=()
  [ "$motor" = postgres ] && harness=(bash tests/engines/with-postgres.sh)
  if ! "${harness[@]}" bash tests/kbsql_test.sh "$motor" "${args[@]}" >"$build/kbsql-diff.log" 2>&1; then
    tail -n 20 "$build/kbsql-diff.log"
    echo "round $r (seed $seed) found a difference or failed"
    exit 1
  fi
  tail -n 1 "$build/kbsql-diff.log"
done
echo "all $rounds rounds gave kbeval's bytes"

#!/usr/bin/env bash
# tools/duckdb-cli, the stand-in for the duckdb program: every byte of a
# BLOB survives COPY in and out and compares unsigned; a query prints its
# rows in list and CSV mode; the first failing statement ends the run with
# status 1 and "Error: ..." on standard error, after the statements before
# it took effect in the database file.
#
#   tests/engines/duckdb_cli_test.sh [DUCKDB_CLI]
#
# Exits 77 (skipped) when node or DuckDB's package (tools/setup.sh) is absent.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
duckdb=${1:-$root/tools/duckdb-cli}
if ! command -v node >/dev/null || [ ! -d "$root/tools/duckdb/node_modules/@duckdb/node-api" ]; then
  echo "duckdb-cli: node or @duckdb/node-api is not installed (bash tools/setup.sh)" >&2
  exit 77
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/kb-duckdb-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failures=0
check() {  # NAME EXPECTED ACTUAL
  if [ "$2" != "$3" ]; then
    echo "FAIL: $1"; echo "  expected: $(printf %q "$2")"; echo "  actual:   $(printf %q "$3")"
    failures=$((failures + 1))
  fi
}

# Every byte value alone, NUL inside a cell, a non-UTF-8 pair and the empty
# BLOB, written as DuckDB writes BLOBs to CSV, read by COPY, written back.
python3 - <<'PY'
cells = [bytes([b]) for b in range(256)] + [b"a\x00b", b"\xff\xfe", b""]
def text(c):
    return "".join(chr(b) if 0x20 <= b < 0x7f and b not in b"\\\"'" else "\\x%02X" % b for b in c)
with open("in.csv", "w") as f:
    f.writelines('"%s",%d\n' % (text(c), i) for i, c in enumerate(cells))
with open("in.hex", "w") as f:
    f.writelines("%s\n" % c.hex().upper() for c in sorted(cells))
PY
out=$("$duckdb" -noheader db.duckdb 2>&1 <<'SQL'
CREATE TABLE t (a BLOB, i INTEGER);
COPY t FROM 'in.csv' (FORMAT csv, HEADER false, ALLOW_QUOTED_NULLS false);
COPY (SELECT a, i FROM t ORDER BY i) TO 'out.csv' (FORMAT csv, HEADER false, FORCE_QUOTE (a));
.mode list
SELECT hex(a) FROM t ORDER BY a;
SQL
)
check "blob bytes in unsigned order" "$(cat in.hex)" "$out"
if ! cmp -s in.csv out.csv; then
  echo "FAIL: COPY TO does not give back the bytes COPY FROM read"; diff in.csv out.csv | head; failures=$((failures + 1))
fi

# The output modes, a NULL and the header switch.
check "list mode" $'a|b\n1|x,y\n2|' \
  "$("$duckdb" -list -c "SELECT 1 AS a, 'x,y' AS b UNION ALL SELECT 2, NULL ORDER BY a" 2>&1)"
check "csv mode" $'a,b\n1,"x,y"\n2,"q""r"' \
  "$("$duckdb" -csv -c "SELECT 1 AS a, 'x,y' AS b UNION ALL SELECT 2, 'q\"r' ORDER BY a" 2>&1)"
printf '.mode tabs\n.headers off\nSELECT 1, 2;\n.exit 3\nSELECT 3;\n' >dot.sql
check "dot commands in a script file, no header" $'1\t2' "$("$duckdb" -f dot.sql 2>&1)"
check "status from .exit" 3 "$("$duckdb" -f dot.sql >/dev/null 2>&1; echo $?)"

# The first failing statement stops the run; the earlier ones stay.
err=$(printf 'CREATE TABLE k (a INTEGER);\nINSERT INTO k VALUES (1);\nSELECT * FROM nope;\nINSERT INTO k VALUES (2);\n' |
  "$duckdb" db.duckdb 2>&1 >/dev/null)
check "status of a failing statement" 1 "$?"
check "error message" "Error: Catalog Error: Table with name nope does not exist!" "$(head -n 1 <<<"$err")"
check "statements before the error stay, after it do not" 1 "$("$duckdb" -noheader db.duckdb "SELECT count(*) FROM k" 2>&1)"
"$duckdb" -c "SELEC 1" >/dev/null 2>err.txt
check "status of a syntax error" 1 "$?"
check "syntax error message" "Error: Parser Error: syntax error at or near \"SELEC\"" "$(head -n 1 err.txt)"

# A statement runs once it has come whole, before the input ends.
coproc DUCK { "$duckdb" -noheader 2>&1; }
echo "SELECT 42;" >&"${DUCK[1]}"
read -t 30 -r line <&"${DUCK[0]}"
check "a statement runs before the input ends" 42 "${line:-}"
echo "SELECT 'a;b' /* ; */" >&"${DUCK[1]}"
echo ";" >&"${DUCK[1]}"
read -t 30 -r line <&"${DUCK[0]}"
check "a statement that came in parts runs whole" "a;b" "${line:-}"
exec {DUCK[1]}>&-
wait "$DUCK_PID"

# SQL text that is not UTF-8 is refused, not changed on the way.
printf "SELECT 'a\xffb';\n" | "$duckdb" >out.txt 2>err.txt
check "status of a script that is not UTF-8" 1 "$?"
check "nothing runs from a script that is not UTF-8" "" "$(cat out.txt)"
check "its message" "Error: Invalid Input Error: the SQL text is not valid UTF-8" "$(cat err.txt)"

if ((failures)); then exit 1; fi
echo "duckdb-cli: all checks passed"

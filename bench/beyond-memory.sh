#!/usr/bin/env bash
# Beyond memory: a knowledge base that kbeval cannot finish under a memory limit, finished
# under the same limit by PostgreSQL through kbsql, to the same bytes as kbeval without it.
#
#   bash bench/beyond-memory.sh [--rows N] [--limit MIB] [--timeout S]
#
# --rows     rows of the cooc workload's table (default 1000000: about 75M rows derived)
# --limit    the memory limit L in MiB (default: a third of kbeval's peak without a limit)
# --timeout  seconds before one run is stopped (default 3600)
# KB_POSTGRES_OPTIONS  the server's options (default "-c shared_buffers=16MB -c work_mem=1MB")
#
# Runs by hand, as root, where cgroup v1's memory controller is mounted read-write at
# /sys/fs/cgroup/memory (KB_CGROUP_MEMORY names another mount). In order:
#   1. builds kbeval and kbsql (build-release/) and the generator (build-bench/tools/), and
#      generates the cooc workload into build-bench/beyond/cooc-N/ (kept for later runs);
#   2. kbeval without a limit: the reference result, its time and peak;
#   3. kbeval in a cgroup limited to L: it must fail (its status, signal and message);
#   4. in a new cgroup limited to L, a throwaway PostgreSQL server (tests/engines/
#      with-postgres.sh, started inside the cgroup) and kbsql --engine postgres on it;
#   5. cmp of kbsql's result with the reference, and a summary.
# Every cgroup it makes holds only what it started: on every way out (the end, a failure,
# INT or TERM) what still runs in one is stopped, the cgroup removed and the server's
# folder with it. Exits 0 when kbeval failed under L and kbsql's result is the same bytes.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${KBEVAL_BENCH_BUILD:-$ROOT/build-bench}
CGROOT=${KB_CGROUP_MEMORY:-/sys/fs/cgroup/memory}
ROWS=1000000
LIMIT_MIB=
TIMEOUT=3600
PG_OPTIONS=${KB_POSTGRES_OPTIONS:-"-c shared_buffers=16MB -c work_mem=1MB"}

usage() { sed -n '2,25p' "$0" | sed 's/^# \{0,1\}//'; exit "${1:-0}"; }
while [ $# -gt 0 ]; do
    case "$1" in
        --rows) ROWS=$2; shift 2 ;;
        --limit) LIMIT_MIB=$2; shift 2 ;;
        --timeout) TIMEOUT=$2; shift 2 ;;
        -h|--help) usage 0 ;;
        *) echo "unknown option: $1" >&2; usage 2 ;;
    esac
done

log() { echo "== $*" >&2; }
die() { echo "beyond-memory: $*" >&2; exit 2; }

[ "$(id -u)" -eq 0 ] || die "needs root, to make a cgroup"
[ -w "$CGROOT" ] && [ -f "$CGROOT/memory.limit_in_bytes" ] ||
    die "no writable cgroup v1 memory controller at $CGROOT"
[ -x /usr/bin/time ] || die "needs GNU time (/usr/bin/time: apt-get install time)"

# ------------------------------------------------------------------ cleaning up

CGROUPS=()
SAMPLER=
TMP=$(mktemp -d "${TMPDIR:-/tmp}/kb-beyond.XXXXXX")
chmod 755 "$TMP"  # the server's user makes its folder in it

# Stops what still runs in cgroup $1, all of it started by this script: TERM to each process
# (with-postgres.sh's traps then stop the server and remove its folder), after 20 s KILL to
# every process left; then removes the cgroup.
cg_empty() { ! read -r _ <"$1/cgroup.procs"; }  # (a cgroup's files show no size)
cg_stop() {
    local cg=$1 pid _
    [ -d "$cg" ] || return 0
    while read -r pid; do kill -TERM "$pid" 2>/dev/null || true; done <"$cg/cgroup.procs"
    for _ in $(seq 200); do cg_empty "$cg" && break; sleep 0.1; done
    until cg_empty "$cg"; do
        while read -r pid; do kill -KILL "$pid" 2>/dev/null || true; done <"$cg/cgroup.procs"
        sleep 0.1
    done
    rmdir "$cg"
}

cleanup() {
    local status=$?
    trap - EXIT INT TERM
    if [ -n "$SAMPLER" ]; then kill "$SAMPLER" 2>/dev/null || true; wait "$SAMPLER" 2>/dev/null || true; fi
    local cg
    for cg in "${CGROUPS[@]}"; do cg_stop "$cg" || true; done
    rm -rf "$TMP"
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Makes cgroup kb-beyond-$$-NAME limited to $2 bytes (0: no limit); its path in CG.
cg_make() {
    CG=$CGROOT/kb-beyond-$$-$1
    mkdir "$CG"
    CGROUPS+=("$CG")
    if [ "$2" -gt 0 ]; then echo "$2" >"$CG/memory.limit_in_bytes"; fi
}

# Runs CMD... inside cgroup CG under GNU time and timeout, in the background, and waits
# for it. Sets RC, and SECS and PEAK_KB (the largest process's peak) from the time file $1.
cg_run() {
    local tf=$1
    shift
    RC=0
    bash -c 'echo $$ >"$1/cgroup.procs"; shift; exec "$@"' _ "$CG" \
        /usr/bin/time -f '%e %M' -o "$tf" timeout "$TIMEOUT" "$@" &
    wait $! || RC=$?
    read -r SECS PEAK_KB < <(tail -n 1 "$tf") || true
    case "$SECS" in ''|*[!0-9.]*) SECS=-; PEAK_KB=0 ;; esac
}

# The largest total_rss (anonymous memory of every process) of cgroup $1 while it runs,
# read every 0.2 s into the file $2.
sample_rss() {
    local cg=$1 out=$2 k v peak=0
    while [ -d "$cg" ]; do
        while read -r k v; do
            if [ "$k" = total_rss ] && [ "$v" -gt "$peak" ]; then peak=$v; echo "$peak" >"$out"; fi
        done 2>/dev/null <"$cg/memory.stat" || true
        sleep 0.2
    done
}

mib() { echo $(( ($1 + 1048575) / 1048576 )); }
oom_kills() { awk '$1 == "oom_kill" { n = $2 } END { print n + 0 }' "$1/memory.oom_control"; }

# ------------------------------------------------------------------ build and data

log "building kbeval, kbsql and the generator"
cmake -S "$ROOT" -B "$ROOT/build-release" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$ROOT/build-release" --target kbeval kbsql -j 2 >/dev/null
cmake -S "$ROOT/bench" -B "$BUILD/tools" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD/tools" -j 2 >/dev/null
KBEVAL=$ROOT/build-release/kbeval
KBSQL=$ROOT/build-release/kbsql
KBGEN=$BUILD/tools/kbgen

DIR=$BUILD/beyond/cooc-$ROWS
if [ ! -f "$DIR/job.kb" ] || [ "$KBGEN" -nt "$DIR/job.kb" ]; then
    log "generating cooc at $ROWS rows into $DIR"
    rm -rf "$DIR"
    mkdir -p "$DIR"
    "$KBGEN" gen cooc "$ROWS" "$DIR" >/dev/null
    rm -f "$DIR"/t*.csv "$DIR/sqlite.sql" "$DIR/duckdb.json"  # only the knowledge base is used
fi
OUT=$DIR/out
rm -rf "$OUT"
mkdir -p "$OUT"
KB=$DIR/job.kb
KB_BYTES=$(stat -c %s "$KB")

# ------------------------------------------------------------------ the runs

log "kbeval without a limit"
cg_make native 0
cg_run "$OUT/native.time" "$KBEVAL" "$KB" "$OUT/native.txt" 2>"$OUT/native.err"
NATIVE_RC=$RC NATIVE_S=$SECS NATIVE_KB=$PEAK_KB
NATIVE_CG=$(cat "$CG/memory.max_usage_in_bytes")
cg_stop "$CG"
[ "$NATIVE_RC" -eq 0 ] || die "kbeval failed without a limit (status $NATIVE_RC): $(head -n 1 "$OUT/native.err")"
RESULT_BYTES=$(stat -c %s "$OUT/native.txt")

if [ -z "$LIMIT_MIB" ]; then LIMIT_MIB=$((NATIVE_KB / 1024 / 3)); fi
LIMIT=$((LIMIT_MIB * 1048576))
log "the limit L: $LIMIT_MIB MiB"

log "kbeval under L"
cg_make kbeval "$LIMIT"
cg_run "$OUT/limited.time" "$KBEVAL" "$KB" "$OUT/limited.txt" 2>"$OUT/limited.err"
LIMITED_RC=$RC LIMITED_S=$SECS LIMITED_KB=$PEAK_KB
LIMITED_OOM=$(oom_kills "$CG")
LIMITED_CG=$(cat "$CG/memory.max_usage_in_bytes")
cg_stop "$CG"
LIMITED_MSG=$(head -n 1 "$OUT/limited.err")
if [ "$LIMITED_RC" -eq 0 ]; then
    LIMITED_OUTCOME="finished (status 0): the knowledge base fits under L"
elif [ "$LIMITED_OOM" -gt 0 ]; then
    LIMITED_OUTCOME="killed by the kernel's OOM killer (SIGKILL; status $LIMITED_RC, oom_kill $LIMITED_OOM)"
else
    LIMITED_OUTCOME="failed with status $LIMITED_RC"
fi
[ -n "$LIMITED_MSG" ] && LIMITED_OUTCOME+=": $LIMITED_MSG"
[ -e "$OUT/limited.txt" ] && LIMITED_OUTCOME+=" (and wrote a result)"

log "PostgreSQL and kbsql under L (server options: $PG_OPTIONS)"
cg_make postgres "$LIMIT"
sample_rss "$CG" "$OUT/postgres.rss" &
SAMPLER=$!
export KB_POSTGRES_OPTIONS=$PG_OPTIONS TMPDIR=$TMP
cg_run "$OUT/kbsql.time" bash "$ROOT/tests/engines/with-postgres.sh" \
    /usr/bin/time -f '%e %M' -o "$OUT/kbsql.self" "$KBSQL" --engine postgres "$KB" "$OUT/kbsql.txt" \
    2>"$OUT/kbsql.err"
PG_RC=$RC PG_S=$SECS
PG_OOM=$(oom_kills "$CG")
PG_CG=$(cat "$CG/memory.max_usage_in_bytes")
PG_FAILCNT=$(cat "$CG/memory.failcnt")
cg_stop "$CG"
kill "$SAMPLER" 2>/dev/null || true
wait "$SAMPLER" 2>/dev/null || true
SAMPLER=
PG_RSS=$(cat "$OUT/postgres.rss" 2>/dev/null || echo 0)
KBSQL_KB=0
read -r _ KBSQL_KB < <(tail -n 1 "$OUT/kbsql.self" 2>/dev/null) || true

if [ "$PG_RC" -eq 0 ] && cmp -s "$OUT/native.txt" "$OUT/kbsql.txt"; then
    SAME="same bytes"
elif [ "$PG_RC" -eq 0 ]; then
    SAME="DIFFERENT: $(cmp "$OUT/native.txt" "$OUT/kbsql.txt" 2>&1 | head -n 1)"
else
    SAME="no result: kbsql's run failed (status $PG_RC, oom_kill $PG_OOM): $(head -n 1 "$OUT/kbsql.err")"
fi

# ------------------------------------------------------------------ summary

cat <<EOF

beyond memory: cooc at $ROWS rows, $(date -u +%Y-%m-%d)
knowledge base          $(mib "$KB_BYTES") MiB ($KB_BYTES bytes); result $(mib "$RESULT_BYTES") MiB
kbeval, no limit        $NATIVE_S s, peak $((NATIVE_KB / 1024)) MiB (cgroup max usage $(mib "$NATIVE_CG") MiB)
limit L                 $LIMIT_MIB MiB
kbeval under L          $LIMITED_OUTCOME, after $LIMITED_S s (cgroup max usage $(mib "$LIMITED_CG") MiB)
kbsql + PostgreSQL      status $PG_RC, $PG_S s; cgroup max usage $(mib "$PG_CG") MiB (page cache included),
  under L               peak anonymous memory of all its processes $(mib "$PG_RSS") MiB (sampled),
                        kbsql's own peak $((KBSQL_KB / 1024)) MiB, limit hits (failcnt) $PG_FAILCNT, oom_kill $PG_OOM
cmp with the reference  $SAME
EOF

if [ "$LIMITED_RC" -ne 0 ] && [ "$SAME" = "same bytes" ]; then
    echo "verdict                 beyond memory, shown: kbeval fails under L, kbsql with PostgreSQL gives the same bytes"
    exit 0
fi
echo "verdict                 NOT shown"
exit 1

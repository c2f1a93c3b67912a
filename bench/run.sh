#!/usr/bin/env bash
# Benchmark kbeval against sqlite3 and DuckDB (one thread) on generated knowledge bases.
#
#   bash bench/run.sh [--sizes 10k,100k,1M] [--workloads normalise,join,rules,cross,oldcap]
#                     [--runs 3] [--timeout 3600] [--kbeval PATH] [--fixture-only]
#
# Builds kbeval (Release, build-release/), the generator and the I/O floor (build-bench/tools/),
# installs what is missing (GNU time, sqlite3, node + npm, the DuckDB node package), generates
# the workloads under build-bench/data/, checks the outputs against each other, and prints a
# table of median seconds and peak memory. See bench/README.md.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BENCH=$ROOT/bench
BUILD=${KBEVAL_BENCH_BUILD:-$ROOT/build-bench}
SIZES=10k,100k,1M
WORKLOADS=normalise,join,rules,cross,oldcap
RUNS=3
TIMEOUT=3600
KBEVAL=
FIXTURE_ONLY=0

usage() { sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//'; exit "${1:-0}"; }
while [ $# -gt 0 ]; do
    case "$1" in
        --sizes) SIZES=$2; shift 2 ;;
        --workloads) WORKLOADS=$2; shift 2 ;;
        --runs) RUNS=$2; shift 2 ;;
        --timeout) TIMEOUT=$2; shift 2 ;;
        --kbeval) KBEVAL=$(realpath "$2"); shift 2 ;;
        --fixture-only) FIXTURE_ONLY=1; shift ;;
        -h|--help) usage 0 ;;
        *) echo "unknown option: $1" >&2; usage 2 ;;
    esac
done

log() { echo "== $*" >&2; }

# ------------------------------------------------------------------ tools

APT_UPDATED=0
apt_install() {
    if [ "$APT_UPDATED" = 0 ]; then apt-get update -qq; APT_UPDATED=1; fi
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$@" >/dev/null
}
[ -x /usr/bin/time ] || { log "installing GNU time"; apt_install time; }
command -v sqlite3 >/dev/null || { log "installing sqlite3"; apt_install sqlite3; }
command -v node >/dev/null && command -v npm >/dev/null || { log "installing nodejs, npm"; apt_install nodejs npm; }
command -v cmake >/dev/null || { log "installing cmake, g++"; apt_install cmake g++; }
if [ ! -d "$BENCH/node_modules/@duckdb/node-api" ]; then
    log "installing @duckdb/node-api into bench/node_modules"
    (cd "$BENCH" && { npm ci --no-audit --no-fund --loglevel=error || npm install --no-audit --no-fund --loglevel=error; }) >&2
fi

log "building the generator and the I/O floor"
cmake -S "$BENCH" -B "$BUILD/tools" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD/tools" -j 2 >/dev/null
KBGEN=$BUILD/tools/kbgen
FLOOR=$BUILD/tools/iofloor

if [ -z "$KBEVAL" ]; then
    log "building kbeval (Release) in build-release/"
    if cmake -S "$ROOT" -B "$ROOT/build-release" -DCMAKE_BUILD_TYPE=Release >/dev/null &&
        cmake --build "$ROOT/build-release" --target kbeval -j 2 >/dev/null; then
        KBEVAL=$(find "$ROOT/build-release" -type f -name kbeval -perm -u+x | head -n 1)
    fi
    if [ -z "$KBEVAL" ]; then
        log "WARNING: kbeval could not be built; measuring the peers only"
    fi
fi

# ------------------------------------------------------------------ running one tool

# run_tool TOOL DIR: runs TOOL on the job in DIR, its result going to DIR/out/TOOL.txt.
# Prints "seconds peak_kb status" (status: ok, fail, timeout).
run_tool() {
    local tool=$1 dir=$2 tf rc=0 t0 t1
    tf=$(mktemp)
    rm -f "$dir/out/$tool.txt"
    t0=$EPOCHREALTIME
    case "$tool" in
        kbeval) (cd "$dir" && /usr/bin/time -f '%e %M' -o "$tf" timeout "$TIMEOUT" "$KBEVAL" job.kb out/kbeval.txt) >/dev/null 2>&1 || rc=$? ;;
        sqlite) (cd "$dir" && /usr/bin/time -f '%e %M' -o "$tf" timeout "$TIMEOUT" sqlite3 -bail :memory: <sqlite.sql) >/dev/null 2>"$dir/out/sqlite.err" || rc=$? ;;
        duckdb) (cd "$dir" && /usr/bin/time -f '%e %M' -o "$tf" timeout "$TIMEOUT" node "$BENCH/duckdb_run.mjs" duckdb.json out/duckdb.txt) >/dev/null 2>"$dir/out/duckdb.err" || rc=$? ;;
        floor) (cd "$dir" && /usr/bin/time -f '%e %M' -o "$tf" timeout "$TIMEOUT" "$FLOOR" job.kb out/floor.txt) >/dev/null 2>&1 || rc=$? ;;
        none) (cd "$dir" && /usr/bin/time -f '%e %M' -o "$tf" timeout "$TIMEOUT" true) >/dev/null 2>&1 || rc=$? ;;
    esac
    t1=$EPOCHREALTIME
    local status=ok
    [ "$rc" = 0 ] || status=fail
    [ "$rc" = 124 ] && status=timeout
    local kb
    kb=$(tail -n 1 "$tf" | awk '{print $2}')
    rm -f "$tf"
    awk -v a="$t0" -v b="$t1" -v kb="${kb:-0}" -v s="$status" 'BEGIN { printf "%.3f %s %s\n", b - a, kb, s }'
}

# compare_outputs DIR: compares the peers' results with kbeval's (or with each other when
# kbeval was not run). Prints "same", or which results differ and where, without blanks.
compare_outputs() {
    local dir=$1 ref=kbeval other diffs=""
    [ -s "$dir/out/kbeval.txt" ] || ref=sqlite
    for other in sqlite duckdb; do
        [ "$other" = "$ref" ] && continue
        local a=$dir/out/$ref.txt b=$dir/out/$other.txt what
        if [ ! -f "$a" ] || [ ! -f "$b" ]; then
            what=missing
        elif cmp -s "$a" "$b"; then
            continue
        elif cmp -s <(sed '1,/^$/d' "$a") <(sed '1,/^$/d' "$b"); then
            what=rules-section
        else
            # Tables section: everything after the first empty line.
            local line
            line=$(cmp <(sed '1,/^$/d' "$a") <(sed '1,/^$/d' "$b") 2>/dev/null | sed -n 's/.* line \([0-9]*\).*/\1/p')
            what=tables@${line:-?}
            {
                echo "--- $dir: $ref vs $other, tables section (lines after the first empty line)"
                diff <(sed '1,/^$/d' "$a") <(sed '1,/^$/d' "$b") | head -n 20
            } >>"$MISMATCH_LOG"
        fi
        diffs+=${diffs:+,}$other:$what
    done
    if [ -n "$diffs" ]; then
        echo "DIFF(vs-$ref):$diffs"
    elif [ "$ref" = kbeval ]; then
        echo same
    else
        echo "peers-same(no-kbeval)"
    fi
}

# ------------------------------------------------------------------ fixture

mkdir -p "$BUILD/results"
STAMP=$(date +%Y%m%d-%H%M%S)
RAW=$BUILD/results/$STAMP.tsv
TABLE=$BUILD/results/$STAMP.txt
MISMATCH_LOG=$BUILD/results/$STAMP.mismatches.txt
: >"$MISMATCH_LOG"

log "fixture: bench/fixtures/semantics.kb against its hand-checked result"
FX=$BUILD/data/fixture
rm -rf "$FX"
mkdir -p "$FX/out"
"$KBGEN" translate "$BENCH/fixtures/semantics.kb" "$FX"
FIXTURE_OK=1
for tool in sqlite duckdb ${KBEVAL:+kbeval}; do
    read -r _ _ st < <(run_tool "$tool" "$FX")
    if [ "$st" = ok ] && cmp -s "$FX/out/$tool.txt" "$BENCH/fixtures/semantics.result"; then
        log "fixture: $tool ok"
    else
        FIXTURE_OK=0
        log "fixture: $tool DIFFERS ($st); diff expected vs $tool:"
        diff "$BENCH/fixtures/semantics.result" "$FX/out/$tool.txt" | head -n 20 >&2 || true
    fi
done
if [ "$FIXTURE_ONLY" = 1 ]; then
    [ "$FIXTURE_OK" = 1 ] && exit 0 || exit 1
fi

# ------------------------------------------------------------------ workloads

rows_of() {
    case "$1" in
        *[kK]) echo $(( ${1%[kK]} * 1000 )) ;;
        *[mM]) echo $(( ${1%[mM]} * 1000000 )) ;;
        *) echo "$1" ;;
    esac
}

# generate WORKLOAD LABEL ROWS: prints the job directory, generating it when missing or stale.
generate() {
    local w=$1 label=$2 rows=$3 dir=$BUILD/data/$1-$2
    if [ ! -f "$dir/info.txt" ] || [ "$KBGEN" -nt "$dir/info.txt" ]; then
        log "generating $w $label"
        rm -rf "$dir"
        mkdir -p "$dir/out"
        "$KBGEN" gen "$w" "$rows" "$dir" >&2
    fi
    mkdir -p "$dir/out"
    echo "$dir"
}

JOBS=()
IFS=, read -r -a WL <<<"$WORKLOADS"
IFS=, read -r -a SZ <<<"$SIZES"
for w in "${WL[@]}"; do
    case "$w" in
        normalise|join|rules) for s in "${SZ[@]}"; do JOBS+=("$w $s $(rows_of "$s")"); done ;;
        cross) JOBS+=("cross 2k 2000") ;;
        oldcap) JOBS+=("oldcap 999 999") ;;
        *) echo "unknown workload: $w" >&2; exit 2 ;;
    esac
done

# The harness's own cost (a subshell, GNU time and timeout starting up) is
# the same for every tool and is no part of any tool's job: measured here
# with `true` as the tool (median of 7), it is taken off every time below.
# It matters only for jobs of a few milliseconds.
OVERHEAD=$(for _ in 1 2 3 4 5 6 7; do run_tool none "$BUILD" | cut -d' ' -f1; done | sort -n | sed -n 4p)
log "harness start-up: $OVERHEAD s (taken off every time)"
net_seconds() { awk -v s="$1" -v o="$OVERHEAD" 'BEGIN { v = s - o; if (v < 0.001) v = 0.001; printf "%.3f", v }'; }

TOOLS=(sqlite duckdb floor)
[ -n "$KBEVAL" ] && TOOLS=(kbeval sqlite duckdb floor)
printf 'workload\tsize\trun\ttool\tseconds\tpeak_kb\tstatus\n' >"$RAW"
printf 'harness\t-\t-\tnone\t%s\t0\tok\n' "$OVERHEAD" >>"$RAW"
declare -A MATCH
for job in "${JOBS[@]}"; do
    read -r w label rows <<<"$job"
    dir=$(generate "$w" "$label" "$rows")
    log "$w $label: $(cat "$dir/info.txt")"
    for ((run = 1; run <= RUNS; run++)); do
        for tool in "${TOOLS[@]}"; do
            [ "$tool" = floor ] && case "$w" in normalise|join|rules) ;; *) continue ;; esac
            read -r secs kb st < <(run_tool "$tool" "$dir")
            secs=$(net_seconds "$secs")
            printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$w" "$label" "$run" "$tool" "$secs" "$kb" "$st" >>"$RAW"
            log "$w $label run $run: $tool $secs s $((kb / 1024)) MB $st"
        done
        if [ "$run" = 1 ]; then
            MATCH[$w-$label]=$(compare_outputs "$dir")
            log "$w $label outputs: ${MATCH[$w-$label]}"
        fi
        rm -f "$dir/out/floor.txt"
    done
done

# ------------------------------------------------------------------ summary

{
    echo "kbeval benchmark $STAMP  ($(nproc) cores; runs=$RUNS; medians over runs; MB = peak RSS)"
    echo "kbeval: ${KBEVAL:-not built}"
    echo "seconds: wall clock less the harness's start-up of $OVERHEAD s (measured with true)"
    printf '%s\n' "$(sqlite3 --version | cut -d' ' -f1-2 | sed 's/^/sqlite3 /')" \
        "duckdb $(cd "$BENCH" && node -e "import('@duckdb/node-api').then(m=>console.log(m.version()))" 2>/dev/null || true) (node $(node --version), one thread)"
    echo
    for job in "${JOBS[@]}"; do
        read -r w label rows <<<"$job"
        echo "$w $label ${MATCH[$w-$label]:-}"
    done | awk -v raw="$RAW" '
        function median(list,   n, a, i, j, t) {
            n = split(list, a, " ")
            if (n == 0) return -1
            for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] + 0 < a[i] + 0) { t = a[i]; a[i] = a[j]; a[j] = t }
            return (n % 2) ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
        }
        function fmt(x, d) { return (x < 0) ? "-" : sprintf("%." d "f", x) }
        BEGIN {
            while ((getline line < raw) > 0) {
                split(line, f, "\t")
                if (f[1] == "workload") continue
                k = f[1] SUBSEP f[2]
                if (f[7] != "ok") { bad[k, f[4]] = f[7]; continue }
                secs[k, f[4]] = secs[k, f[4]] " " f[5]
                mem[k, f[4]] = mem[k, f[4]] " " (f[6] / 1024)
                t[k, f[3], f[4]] = f[5]
                if (f[3] > maxrun) maxrun = f[3]
            }
            printf "%-10s %-5s %9s %7s %9s %7s %9s %7s %8s %10s %10s  %s\n", "workload", "size", "kbeval_s", "MB", \
                "sqlite_s", "MB", "duckdb_s", "MB", "floor_s", "kb/peer", "kb/floor", "outputs"
        }
        {
            k = $1 SUBSEP $2
            r1 = ""; r2 = ""
            for (r = 1; r <= maxrun; r++) {
                kb = t[k, r, "kbeval"]; s = t[k, r, "sqlite"]; d = t[k, r, "duckdb"]; fl = t[k, r, "floor"]
                best = (s != "" && (d == "" || s + 0 <= d + 0)) ? s : d
                if (kb != "" && best != "" && best > 0) r1 = r1 " " kb / best
                if (kb != "" && fl != "" && fl > 0) r2 = r2 " " kb / fl
            }
            cell["kbeval"] = fmt(median(secs[k, "kbeval"]), 3); if ((k, "kbeval") in bad) cell["kbeval"] = bad[k, "kbeval"]
            cell["sqlite"] = fmt(median(secs[k, "sqlite"]), 3); if ((k, "sqlite") in bad) cell["sqlite"] = bad[k, "sqlite"]
            cell["duckdb"] = fmt(median(secs[k, "duckdb"]), 3); if ((k, "duckdb") in bad) cell["duckdb"] = bad[k, "duckdb"]
            printf "%-10s %-5s %9s %7s %9s %7s %9s %7s %8s %10s %10s  %s\n", $1, $2, \
                cell["kbeval"], fmt(median(mem[k, "kbeval"]), 0), \
                cell["sqlite"], fmt(median(mem[k, "sqlite"]), 0), \
                cell["duckdb"], fmt(median(mem[k, "duckdb"]), 0), \
                fmt(median(secs[k, "floor"]), 3), fmt(median(r1), 2), fmt(median(r2), 1), $3
        }'
    if [ -s "$MISMATCH_LOG" ]; then
        echo
        echo "output differences: $MISMATCH_LOG"
    fi
    [ "$FIXTURE_OK" = 1 ] || echo "WARNING: the fixture check failed (see above)"
} | tee "$TABLE"
log "raw timings: $RAW"

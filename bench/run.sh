#!/usr/bin/env bash
# Benchmark kbeval (one thread and all cores) against sqlite3 and DuckDB (one thread and all
# cores) and against the true floor on generated knowledge bases.
#
#   bash bench/run.sh [--sizes 10k,100k,1M] [--workloads normalise,join,rules,cross,oldcap,
#                     shapes,join3,linked,wide,iri,fan,plan,chain] [--growth] [--runs 3]
#                     [--timeout 3600] [--kbeval PATH] [--fixture-only]
#                     [--kbsql] [--tools kbeval1,kbeval,sqlite,duck1,duckN,kbsqlduck,kbsqlpg,kbsqlch,floor]
#
# --kbsql adds the peers "kbsql via DuckDB" (kbsqlduck: kbsql --engine duckdb on
# tools/duckdb-cli), "kbsql via PostgreSQL" (kbsqlpg: kbsql --engine postgres on a
# throwaway server that tests/engines/with-postgres.sh starts for the whole run, unless
# PGHOST names one) and "kbsql via a two-shard ClickHouse cluster" (kbsqlch: kbsql --engine
# clickhouse --cluster on the two throwaway servers of tests/engines/with-clickhouse.sh
# --cluster, started for the whole run unless KB_CLICKHOUSE_CLUSTER names a cluster and
# KB_CLICKHOUSE_ENGINE its server); --tools runs only the tools listed.
#
# Builds kbeval (Release, build-release/), the generator and the floor (build-bench/tools/),
# installs what is missing (GNU time, sqlite3, node + npm, the DuckDB node package), generates
# the workloads under build-bench/data/, checks the outputs against each other, and prints a
# table of median seconds, peak memory and ratios. See bench/README.md.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BENCH=$ROOT/bench
BUILD=${KBEVAL_BENCH_BUILD:-$ROOT/build-bench}
SIZES=10k,100k,1M
WORKLOADS=normalise,join,rules,cross,oldcap,shapes,join3,linked,wide,iri,fan,plan,chain
GROWTH=0
RUNS=3
TIMEOUT=3600
KBEVAL=
FIXTURE_ONLY=0
KBSQL_PEERS=0
ONLY_TOOLS=

ARGS=("$@")
usage() { sed -n '2,18p' "$0" | sed 's/^# \{0,1\}//'; exit "${1:-0}"; }
while [ $# -gt 0 ]; do
    case "$1" in
        --sizes) SIZES=$2; shift 2 ;;
        --workloads) WORKLOADS=$2; shift 2 ;;
        --runs) RUNS=$2; shift 2 ;;
        --timeout) TIMEOUT=$2; shift 2 ;;
        --kbeval) KBEVAL=$(realpath "$2"); shift 2 ;;
        --growth) GROWTH=1; shift ;;
        --fixture-only) FIXTURE_ONLY=1; shift ;;
        --kbsql) KBSQL_PEERS=1; shift ;;
        --tools) ONLY_TOOLS=$2; shift 2 ;;
        -h|--help) usage 0 ;;
        *) echo "unknown option: $1" >&2; usage 2 ;;
    esac
done

log() { echo "== $*" >&2; }

# kbsql via PostgreSQL needs a server: the whole run goes inside a throwaway one.
if [ "$KBSQL_PEERS" = 1 ] && [ -z "${PGHOST:-}" ] && [ -z "${KB_BENCH_IN_POSTGRES:-}" ]; then
    export KB_BENCH_IN_POSTGRES=1
    exec bash "$ROOT/tests/engines/with-postgres.sh" bash "$0" "${ARGS[@]}"
fi
# kbsql via ClickHouse needs a cluster: two throwaway servers for the whole run, when it is
# among the tools run and ClickHouse is installed.
if [ "$KBSQL_PEERS" = 1 ] && [ -z "${KB_CLICKHOUSE_CLUSTER:-}" ] && [ -z "${KB_BENCH_IN_CLICKHOUSE:-}" ] &&
    { [ -z "$ONLY_TOOLS" ] || [[ ",$ONLY_TOOLS," == *,kbsqlch,* ]]; } && command -v clickhouse-client >/dev/null; then
    export KB_BENCH_IN_CLICKHOUSE=1
    exec bash "$ROOT/tests/engines/with-clickhouse.sh" --cluster bash "$0" "${ARGS[@]}"
fi
CORES=$(nproc)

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

log "building the generator and the floor"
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
KBSQL=
if [ "$KBSQL_PEERS" = 1 ]; then
    log "building kbsql (Release) in build-release/"
    cmake -S "$ROOT" -B "$ROOT/build-release" -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$ROOT/build-release" --target kbsql -j 2 >/dev/null
    KBSQL=$(find "$ROOT/build-release" -type f -name kbsql -perm -u+x | head -n 1)
    [ -d "$ROOT/tools/duckdb/node_modules" ] || (cd "$ROOT/tools/duckdb" && npm ci --no-audit --no-fund --loglevel=error) >&2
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
        kbeval1) (cd "$dir" && KBEVAL_THREADS=1 /usr/bin/time -f '%e %M' -o "$tf" timeout "$TIMEOUT" "$KBEVAL" job.kb out/kbeval1.txt) >/dev/null 2>&1 || rc=$? ;;
        kbeval) (cd "$dir" && unset KBEVAL_THREADS && /usr/bin/time -f '%e %M' -o "$tf" timeout "$TIMEOUT" "$KBEVAL" job.kb out/kbeval.txt) >/dev/null 2>&1 || rc=$? ;;
        sqlite) (cd "$dir" && /usr/bin/time -f '%e %M' -o "$tf" timeout "$TIMEOUT" sqlite3 -bail :memory: <sqlite.sql) >/dev/null 2>"$dir/out/sqlite.err" || rc=$? ;;
        duck1) (cd "$dir" && /usr/bin/time -f '%e %M' -o "$tf" timeout "$TIMEOUT" node "$BENCH/duckdb_run.mjs" duckdb.json out/duck1.txt 1) >/dev/null 2>"$dir/out/duck1.err" || rc=$? ;;
        duckN) (cd "$dir" && /usr/bin/time -f '%e %M' -o "$tf" timeout "$TIMEOUT" node "$BENCH/duckdb_run.mjs" duckdb.json out/duckN.txt "$CORES") >/dev/null 2>"$dir/out/duckN.err" || rc=$? ;;
        kbsqlduck) (cd "$dir" && KBSQL_DUCKDB=$ROOT/tools/duckdb-cli /usr/bin/time -f '%e %M' -o "$tf" timeout "$TIMEOUT" "$KBSQL" --engine duckdb job.kb out/kbsqlduck.txt) >/dev/null 2>"$dir/out/kbsqlduck.err" || rc=$? ;;
        kbsqlpg) (cd "$dir" && /usr/bin/time -f '%e %M' -o "$tf" timeout "$TIMEOUT" "$KBSQL" --engine postgres job.kb out/kbsqlpg.txt) >/dev/null 2>"$dir/out/kbsqlpg.err" || rc=$? ;;
        kbsqlch) (cd "$dir" && /usr/bin/time -f '%e %M' -o "$tf" timeout "$TIMEOUT" "$KBSQL" --engine "${KB_CLICKHOUSE_ENGINE:-clickhouse}" --cluster "${KB_CLICKHOUSE_CLUSTER:-}" job.kb out/kbsqlch.txt) >/dev/null 2>"$dir/out/kbsqlch.err" || rc=$? ;;
        floor) (cd "$dir" && /usr/bin/time -f '%e %M' -o "$tf" timeout "$TIMEOUT" "$FLOOR" job.kb out/ref.txt out/floor.txt) >/dev/null 2>&1 || rc=$? ;;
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

# keep_reference DIR OK_TOOLS: keeps the result of the first peer among OK_TOOLS (the tools
# whose run just succeeded; kbeval's when no peer's is there) as DIR/out/ref.txt, the bytes
# that the floor writes. A hard link: a tool's next run removes its result file before
# writing a new one, and the reference stays.
keep_reference() {
    local dir=$1 ok=" $2 " t
    [ -f "$dir/out/ref.txt" ] && return 0
    for t in sqlite duck1 duckN kbeval kbeval1; do
        if [[ $ok == *" $t "* ]] && [ -s "$dir/out/$t.txt" ]; then
            ln -f "$dir/out/$t.txt" "$dir/out/ref.txt"
            return 0
        fi
    done
    return 1
}

# tables_digest DIR: a digest of the tables section (everything after the first empty line)
# of kbeval's result (the reference's when kbeval was not run), to tell whether jobs that
# differ only in how a rule is written give the same tables.
tables_digest() {
    local f=$1/out/kbeval.txt
    [ -s "$f" ] || f=$1/out/ref.txt
    [ -f "$f" ] || { echo -; return; }
    sed '1,/^$/d' "$f" | md5sum | cut -c1-12
}

# compare_outputs DIR: compares the other tools' results with kbeval's (or the peers' with
# sqlite3's when kbeval was not run). Prints "same", or which results differ and where,
# without blanks.
compare_outputs() {
    local dir=$1 ref=kbeval other diffs=""
    [ -s "$dir/out/kbeval.txt" ] || ref=sqlite
    for other in kbeval1 sqlite duck1 duckN kbsqlduck kbsqlpg kbsqlch; do
        [[ " ${TOOLS[*]} " == *" $other "* ]] || continue
        [ -z "$KBEVAL" ] && [ "$other" = kbeval1 ] && continue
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
for tool in sqlite duck1 duckN ${KBEVAL:+kbeval kbeval1} ${KBSQL:+kbsqlduck kbsqlpg} ${KBSQL:+${KB_CLICKHOUSE_CLUSTER:+kbsqlch}}; do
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
        normalise|join|rules|shapes|join3|linked|wide|iri|fan|cooc) for s in "${SZ[@]}"; do JOBS+=("$w $s $(rows_of "$s")"); done ;;
        # One job per written order of the rule's atoms.
        plan) for s in "${SZ[@]}"; do for o in abd adb bad bda dab dba; do JOBS+=("plan-$o $s $(rows_of "$s")"); done; done ;;
        chain) for s in "${SZ[@]}"; do for o in w r s1 s2 s3; do JOBS+=("chain-$o $s $(rows_of "$s")"); done; done ;;
        cross) JOBS+=("cross 2k 2000") ;;
        oldcap) JOBS+=("oldcap 999 999") ;;
        *) echo "unknown workload: $w" >&2; exit 2 ;;
    esac
done
if [ "$GROWTH" = 1 ]; then
    JOBS+=("normalise 10M 10000000")
    for w in linked iri fan; do JOBS+=("$w 4M 4000000"); done
fi

# The harness's own cost (a subshell, GNU time and timeout starting up) is
# the same for every tool and is no part of any tool's job: measured here
# with `true` as the tool (median of 7), it is taken off every time below.
# It matters only for jobs of a few milliseconds.
OVERHEAD=$(for _ in 1 2 3 4 5 6 7; do run_tool none "$BUILD" | cut -d' ' -f1; done | sort -n | sed -n 4p)
log "harness start-up: $OVERHEAD s (taken off every time)"
net_seconds() { awk -v s="$1" -v o="$OVERHEAD" 'BEGIN { v = s - o; if (v < 0.001) v = 0.001; printf "%.3f", v }'; }

TOOLS=(sqlite duck1 duckN floor)
[ -n "$KBEVAL" ] && TOOLS=(kbeval1 kbeval sqlite duck1 duckN floor)
[ "$KBSQL_PEERS" = 1 ] && TOOLS=("${TOOLS[@]/floor/kbsqlduck kbsqlpg ${KB_CLICKHOUSE_CLUSTER:+kbsqlch }floor}") && read -r -a TOOLS <<<"${TOOLS[*]}"
[ -n "$ONLY_TOOLS" ] && IFS=, read -r -a TOOLS <<<"$ONLY_TOOLS"
printf 'workload\tsize\trun\ttool\tseconds\tpeak_kb\tstatus\n' >"$RAW"
printf 'harness\t-\t-\tnone\t%s\t0\tok\n' "$OVERHEAD" >>"$RAW"
declare -A MATCH DIGEST
for job in "${JOBS[@]}"; do
    read -r w label rows <<<"$job"
    dir=$(generate "$w" "$label" "$rows")
    rm -f "$dir/out/ref.txt"
    log "$w $label: $(cat "$dir/info.txt")"
    for ((run = 1; run <= RUNS; run++)); do
        ok_tools=
        for tool in "${TOOLS[@]}"; do
            if [ "$tool" = floor ] && ! keep_reference "$dir" "$ok_tools"; then
                printf '%s\t%s\t%s\t%s\t0\t0\tfail\n' "$w" "$label" "$run" "$tool" >>"$RAW"
                continue
            fi
            read -r secs kb st < <(run_tool "$tool" "$dir")
            secs=$(net_seconds "$secs")
            [ "$st" = ok ] && ok_tools+=" $tool"
            printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$w" "$label" "$run" "$tool" "$secs" "$kb" "$st" >>"$RAW"
            log "$w $label run $run: $tool $secs s $((kb / 1024)) MB $st"
        done
        if [ "$run" = 1 ]; then
            MATCH[$w-$label]=$(compare_outputs "$dir")
            DIGEST[$w-$label]=$(tables_digest "$dir")
            log "$w $label outputs: ${MATCH[$w-$label]}"
        fi
        rm -f "$dir/out/floor.txt"
    done
done

# ------------------------------------------------------------------ summary

# The median of a list of numbers (-1 for none) and a number's format ("-" for -1), for the
# summaries' awk programs.
AWK_MEDIAN='
function median(list,   n, a, i, j, t) {
    n = split(list, a, " ")
    if (n == 0) return -1
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] + 0 < a[i] + 0) { t = a[i]; a[i] = a[j]; a[j] = t }
    return (n % 2) ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
}
function fmt(x, d) { return (x < 0) ? "-" : sprintf("%." d "f", x) }
'

{
    echo "kbeval benchmark $STAMP  ($CORES cores; runs=$RUNS; medians over runs; MB = peak RSS)"
    echo "kbeval: ${KBEVAL:-not built}  (kb1: KBEVAL_THREADS=1; kb: all cores)"
    echo "seconds: wall clock less the harness's start-up of $OVERHEAD s (measured with true)"
    printf '%s\n' "$(sqlite3 --version | cut -d' ' -f1-2 | sed 's/^/sqlite3 /')" \
        "duckdb $(cd "$BENCH" && node -e "import('@duckdb/node-api').then(m=>console.log(m.version()))" 2>/dev/null || true) (node $(node --version); duck1: one thread, duckN: $CORES threads)"
    echo
    for job in "${JOBS[@]}"; do
        read -r w label rows <<<"$job"
        echo "$w $label ${MATCH[$w-$label]:--} ${DIGEST[$w-$label]:--}"
    done | awk -v raw="$RAW" "$AWK_MEDIAN"'
        function cell_s(k, tool) { return ((k, tool) in bad) ? bad[k, tool] : fmt(median(secs[k, tool]), 3) }
        function lesser(a, b) { return (a == "") ? b : (b == "" || a + 0 <= b + 0) ? a : b }
        BEGIN {
            ntools = split("kbeval1 kbeval sqlite duck1 duckN", tools, " ")
            while ((getline line < raw) > 0) {
                split(line, f, "\t")
                if (f[1] == "workload" || f[1] == "harness") continue
                k = f[1] SUBSEP f[2]
                if (f[7] != "ok") { bad[k, f[4]] = f[7]; continue }
                secs[k, f[4]] = secs[k, f[4]] " " f[5]
                mem[k, f[4]] = mem[k, f[4]] " " (f[6] / 1024)
                t[k, f[3], f[4]] = f[5]
                if (f[3] > maxrun) maxrun = f[3]
            }
            fmtline = "%-10s %-5s %8s %6s %8s %6s %8s %6s %8s %6s %8s %6s %8s %8s %8s %8s %7s  %s\n"
            printf fmtline, "workload", "size", "kb1_s", "MB", "kb_s", "MB", "sqlite_s", "MB", "duck1_s", "MB", \
                "duckN_s", "MB", "floor_s", "kb/peer", "kb/floor", "kbMB/dk", "1t/all", "outputs"
        }
        {
            k = $1 SUBSEP $2
            r1 = ""; r2 = ""; r3 = ""
            for (r = 1; r <= maxrun; r++) {
                kb = t[k, r, "kbeval"]; kb1 = t[k, r, "kbeval1"]; fl = t[k, r, "floor"]
                best = lesser(lesser(t[k, r, "sqlite"], t[k, r, "duck1"]), t[k, r, "duckN"])
                if (kb != "" && best != "" && best > 0) r1 = r1 " " kb / best
                if (kb != "" && fl != "" && fl > 0) r2 = r2 " " kb / fl
                if (kb != "" && kb1 != "" && kb > 0) r3 = r3 " " kb1 / kb
            }
            dmb = median(mem[k, "duck1"]); dmbN = median(mem[k, "duckN"])
            if (dmb < 0 || (dmbN >= 0 && dmbN < dmb)) dmb = dmbN
            kmb = median(mem[k, "kbeval"])
            printf fmtline, $1, $2, \
                cell_s(k, "kbeval1"), fmt(median(mem[k, "kbeval1"]), 0), \
                cell_s(k, "kbeval"), fmt(kmb, 0), \
                cell_s(k, "sqlite"), fmt(median(mem[k, "sqlite"]), 0), \
                cell_s(k, "duck1"), fmt(median(mem[k, "duck1"]), 0), \
                cell_s(k, "duckN"), fmt(dmbN, 0), \
                cell_s(k, "floor"), fmt(median(r1), 2), fmt(median(r2), 1), \
                (kmb >= 0 && dmb > 0) ? fmt(kmb / dmb, 2) : "-", fmt(median(r3), 2), $3

            # Jobs that differ only in the written order of one rule, plan-ORDER and chain-ORDER.
            if (split($1, part, "-") == 2 && (part[1] == "plan" || part[1] == "chain")) {
                g = part[1] SUBSEP $2
                if (!(g in seen)) { seen[g] = 1; groups[++ngroups] = g; digest[g] = $4 }
                if ($4 != digest[g] || $4 == "-") differs[g] = 1
                for (i = 1; i <= ntools; i++) {
                    tool = tools[i]
                    m = median(secs[k, tool])
                    if ((k, tool) in bad || m < 0) { failed[g, tool] = 1; continue }
                    if (!((g, tool) in hi) || m > hi[g, tool]) { hi[g, tool] = m; hiname[g, tool] = part[2] }
                    if (!((g, tool) in lo) || m < lo[g, tool]) { lo[g, tool] = m; loname[g, tool] = part[2] }
                }
            }
        }
        END {
            if (ngroups == 0) exit
            print ""
            print "written orders: median time of the slowest order over that of the fastest (slowest/fastest order)"
            for (n = 1; n <= ngroups; n++) {
                g = groups[n]
                split(g, gs, SUBSEP)
                line = sprintf("%-6s %-5s", gs[1], gs[2])
                for (i = 1; i <= ntools; i++) {
                    tool = tools[i]
                    if ((g, tool) in failed) v = "some-failed"
                    else if (!((g, tool) in hi)) v = "-"
                    else v = sprintf("%.2f(%s/%s)", (lo[g, tool] > 0) ? hi[g, tool] / lo[g, tool] : 0, hiname[g, tool], loname[g, tool])
                    line = line sprintf("  %s %s", tool, v)
                }
                print line "  tables: " ((g in differs) ? "DIFFER between orders" : "same in every order")
            }
        }'
    if [ "$KBSQL_PEERS" = 1 ]; then
        # kbsql's peers: its time and memory (kbsql's own process; the engine's
        # server or client runs apart), and its time over the bench's own DuckDB
        # peer (the better of duck1 and duckN) and over kbeval.
        echo
        echo "kbsql via DuckDB (kbsqlduck), via PostgreSQL (kbsqlpg) and via two ClickHouse shards (kbsqlch): medians; MB: the peak of the largest process of the run (kbsql or the client it runs)"
        awk -v raw="$RAW" "$AWK_MEDIAN"'
            function ratio(a, b) { return (a < 0 || b <= 0) ? "-" : sprintf("%.2f", a / b) }
            BEGIN {
                while ((getline line < raw) > 0) {
                    split(line, f, "\t")
                    if (f[1] == "workload" || f[1] == "harness" || f[7] != "ok") continue
                    k = f[1] " " f[2]
                    if (!(k in seen)) { seen[k] = 1; order[++n] = k }
                    secs[k, f[4]] = secs[k, f[4]] " " f[5]
                    mem[k, f[4]] = mem[k, f[4]] " " (f[6] / 1024)
                }
                printf "%-10s %-5s %10s %6s %10s %6s %10s %6s %8s %8s %8s %8s %8s\n", "workload", "size", "kbsqlduck_s", "MB", \
                    "kbsqlpg_s", "MB", "kbsqlch_s", "MB", "duck_s", "kb_s", "sqd/duck", "sqpg/kb", "sqch/kb"
                for (i = 1; i <= n; i++) {
                    k = order[i]; split(k, w, " ")
                    d1 = median(secs[k, "duck1"]); dN = median(secs[k, "duckN"]); d = d1
                    if (d < 0 || (dN >= 0 && dN < d)) d = dN
                    sd = median(secs[k, "kbsqlduck"]); sp = median(secs[k, "kbsqlpg"]); kb = median(secs[k, "kbeval"])
                    sc = median(secs[k, "kbsqlch"])
                    printf "%-10s %-5s %10s %6s %10s %6s %10s %6s %8s %8s %8s %8s %8s\n", w[1], w[2], fmt(sd, 3), \
                        fmt(median(mem[k, "kbsqlduck"]), 0), fmt(sp, 3), fmt(median(mem[k, "kbsqlpg"]), 0), \
                        fmt(sc, 3), fmt(median(mem[k, "kbsqlch"]), 0), fmt(d, 3), fmt(kb, 3), ratio(sd, d), \
                        ratio(sp, kb), ratio(sc, kb)
                }
            }'
    fi
    if [ -s "$MISMATCH_LOG" ]; then
        echo
        echo "output differences: $MISMATCH_LOG"
    fi
    [ "$FIXTURE_OK" = 1 ] || echo "WARNING: the fixture check failed (see above)"
} | tee "$TABLE"
log "raw timings: $RAW"

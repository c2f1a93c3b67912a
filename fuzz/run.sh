#!/usr/bin/env bash
# Builds the libFuzzer target kb_fuzz into build-fuzz/ and runs it for a
# bounded time; exits non-zero on any finding (crash, sanitizer report,
# failed check, timeout or memory limit of one input).
#
#   bash fuzz/run.sh SECONDS [LIBFUZZER-FLAG...]
#
# The seeds (fuzz/corpus/ and tests/data/*.kb) are copied into a fresh
# working corpus in a temporary folder, so a run never writes into the
# repository (KB_FUZZ_CORPUS=DIR keeps one between runs instead). Findings
# are kept in build-fuzz/artifacts/DATE-TIME/ and printed. The regression
# inputs tests/data/regress_*.kb are run through the target first.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true

command -v clang++ >/dev/null || bash tools/setup.sh
CXX=clang++ cmake -S . -B build-fuzz -DKB_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz --target kb_fuzz -j2
fuzzer=build-fuzz/fuzz/kb_fuzz

regressions=(tests/data/regress_*.kb)
if [ -e "${regressions[0]}" ]; then
  echo "kb_fuzz: ${#regressions[@]} regression inputs"
  "$fuzzer" "${regressions[@]}"
fi

# KB_FUZZ_CORPUS names a working corpus kept between runs (for long runs in
# chunks); by default it is a fresh temporary folder.
if [ -n "${KB_FUZZ_CORPUS:-}" ]; then
  corpus=$KB_FUZZ_CORPUS
else
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  corpus=$work/corpus
fi
artifacts=build-fuzz/artifacts/$(date +%Y%m%d-%H%M%S)
mkdir -p "$corpus" "$artifacts"
cp fuzz/corpus/*.kb "$corpus/"
cp tests/data/*.kb "$corpus/" 2>/dev/null || true

status=0
"$fuzzer" "$corpus" -max_total_time="$seconds" -max_len=4096 -timeout=10 \
  -rss_limit_mb=2048 -dict=fuzz/kb.dict -artifact_prefix="$artifacts/" \
  -print_final_stats=1 "$@" || status=$?
if [ "$status" -ne 0 ]; then
  echo "kb_fuzz: FINDING (status $status); inputs in $artifacts/:"
  for f in "$artifacts"/*; do
    [ -f "$f" ] && { echo "== $f"; od -An -c "$f" | head -n 40; }
  done
  exit "$status"
fi
echo "kb_fuzz: no finding in ${seconds}s"

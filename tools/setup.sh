#!/usr/bin/env bash
# Installs the Debian packages that building, testing and packaging kbeval
# need, when they are missing, and the npm package of the duckdb stand-in
# (tools/duckdb). Safe to run again; does nothing when all are present.
#
# The database servers' packages (PostgreSQL, ClickHouse) come for kbsql's
# tests, which start servers of their own in temporary folders on ports
# they pick (tests/engines/): a system-wide server is neither started on
# installing nor used, and one already running does not get in their way.
#
#   bash tools/setup.sh            # the native build, its tests, the package
#   bash tools/setup.sh aarch64    # and building and testing for aarch64
set -euo pipefail
packages=(cmake make g++ libgtest-dev clang libclang-rt-14-dev man-db dpkg-dev file libtsan2 python3 lintian
          postgresql clickhouse-server clickhouse-client util-linux)
# Node.js may come from elsewhere than Debian (with npm inside): only a
# missing program is installed.
command -v node >/dev/null || packages+=(nodejs)
command -v npm >/dev/null || packages+=(npm)
case "${1:-}" in
  "") ;;
  # The cross compiler, qemu-user to run its programs, GoogleTest's sources
  # to build it for the target.
  aarch64) packages+=(g++-aarch64-linux-gnu qemu-user googletest) ;;
  *) echo "usage: bash tools/setup.sh [aarch64]" >&2; exit 2 ;;
esac
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  # No package starts its service on installing (Debian's policy-rc.d, for
  # this install only, where there is none): the database servers would
  # run system-wide for nothing, as the tests start their own.
  policy=/usr/sbin/policy-rc.d
  if [ ! -e "$policy" ]; then
    trap '"${sudo_cmd[@]}" rm -f "$policy"' EXIT
    printf '#!/bin/sh\nexit 101\n' | "${sudo_cmd[@]}" tee "$policy" >/dev/null
    "${sudo_cmd[@]}" chmod 755 "$policy"
  fi
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
fi

# The DuckDB library behind tools/duckdb-cli, at the version its lock file names.
duckdb_dir=$(cd "$(dirname "$0")" && pwd)/duckdb
if [ ! -d "$duckdb_dir/node_modules/@duckdb/node-api" ]; then
  (cd "$duckdb_dir" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
fi

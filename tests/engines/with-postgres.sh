#!/usr/bin/env bash
# Runs a command beside a throwaway PostgreSQL server of its own:
#
#   tests/engines/with-postgres.sh CMD [ARG...]
#
# initdb makes a cluster in a new temporary folder (UTF8, locale C, trust
# authentication); the server listens on a Unix socket in that folder only
# (no TCP). CMD runs with these set:
#   PGHOST      the folder that holds the socket
#   PGPORT      the port in the socket's name
#   PGUSER      the database superuser, named as the user running this script
#   PGDATABASE  postgres
# and this script exits with CMD's status. The server is stopped and its
# folder removed on every way out: CMD's end, a failure here, INT or TERM.
#
# Run as root, the server runs as the user "postgres" (or "nobody" where
# there is none), since PostgreSQL refuses to run as root. The server is
# this script's own child, not a daemon, so that a test runner that ends
# the script's process tree ends the server with it.
# KB_POSTGRES_OPTIONS, when set, adds server options (split at blanks),
# e.g. "-c shared_buffers=16MB -c work_mem=4MB" for a run under a memory limit.
# Exits 77 (the tests' "skipped") when PostgreSQL's programs are absent.
set -euo pipefail
if (($# == 0)); then
  echo "usage: $0 CMD [ARG...]" >&2
  exit 2
fi

# The server's programs: beside the initdb on PATH, or in Debian's
# versioned folders, the newest first.
pg_bin=""
candidates=()
if command -v initdb >/dev/null; then candidates+=("$(dirname "$(readlink -f "$(command -v initdb)")")"); fi
shopt -s nullglob
versioned=(/usr/lib/postgresql/*/bin)
shopt -u nullglob
if ((${#versioned[@]})); then candidates+=($(printf '%s\n' "${versioned[@]}" | sort -V -r)); fi
for d in "${candidates[@]}"; do
  if [ -x "$d/initdb" ] && [ -x "$d/postgres" ] && [ -x "$d/pg_isready" ]; then pg_bin=$d; break; fi
done
if [ -z "$pg_bin" ] || ! command -v psql >/dev/null; then
  echo "with-postgres: PostgreSQL is not installed (bash tools/setup.sh installs it)" >&2
  exit 77
fi

as_server=()
if [ "$(id -u)" -eq 0 ]; then
  server_user=postgres
  id -u "$server_user" >/dev/null 2>&1 || server_user=nobody
  as_server=(setpriv --reuid="$server_user" --regid="$(id -g "$server_user")" --init-groups --)
fi

dir=$(mktemp -d "${TMPDIR:-/tmp}/kb-postgres.XXXXXX")
server_pid=""
. "$(dirname "$0")/parancs.sh"
stop_all() {
  local status=$?
  trap - EXIT INT TERM
  parancs_leallit
  if [ -n "$server_pid" ]; then
    kill -QUIT "$server_pid" 2>/dev/null || true  # immediate shutdown
    folyamat_megvar "$server_pid"
  fi
  rm -rf "$dir"
  exit "$status"
}
trap stop_all EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

if ((${#as_server[@]})); then
  chown "$server_user" "$dir"
  if ! "${as_server[@]}" test -w "$dir"; then
    echo "with-postgres: the user $server_user cannot reach $dir (TMPDIR must be open to it)" >&2
    exit 1
  fi
fi
superuser=$(id -un)
if ! "${as_server[@]}" "$pg_bin/initdb" -D "$dir/data" -U "$superuser" --auth=trust -E UTF8 --locale=C \
    --no-sync >"$dir/initdb.log" 2>&1; then
  echo "with-postgres: initdb failed:" >&2
  cat "$dir/initdb.log" >&2
  exit 1
fi
port=5432
# A server for tests: no TCP, nothing made durable.
read -r -a extra_options <<<"${KB_POSTGRES_OPTIONS:-}"
"${as_server[@]}" "$pg_bin/postgres" -D "$dir/data" -p "$port" -c listen_addresses= \
  -c unix_socket_directories="$dir" -c fsync=off -c synchronous_commit=off -c full_page_writes=off \
  "${extra_options[@]}" </dev/null >"$dir/server.log" 2>&1 &
server_pid=$!
# It answers within 60 s, or this fails.
for attempt in $(seq 600); do
  "$pg_bin/pg_isready" -q -h "$dir" -p "$port" && break
  if ! kill -0 "$server_pid" 2>/dev/null || ((attempt == 600)); then
    echo "with-postgres: the server did not start:" >&2
    cat "$dir/server.log" >&2
    exit 1
  fi
  sleep 0.1
done

export PGHOST=$dir PGPORT=$port PGUSER=$superuser PGDATABASE=postgres
unset PGPASSWORD PGSERVICE PGHOSTADDR PGOPTIONS
parancs_futtat "$@"

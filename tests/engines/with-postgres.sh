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
# there is none), since PostgreSQL refuses to run as root.
# Exits 77 (the tests' "skipped") when PostgreSQL's programs are absent.
set -euo pipefail
if (($# == 0)); then
  echo "usage: $0 CMD [ARG...]" >&2
  exit 2
fi

# The server's programs: on PATH, or in Debian's versioned folder.
pg_bin=""
if command -v initdb >/dev/null && command -v pg_ctl >/dev/null; then
  pg_bin=$(dirname "$(command -v initdb)")
else
  for d in $(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V -r); do
    if [ -x "$d/initdb" ] && [ -x "$d/pg_ctl" ]; then pg_bin=$d; break; fi
  done
fi
if [ -z "$pg_bin" ] || ! command -v psql >/dev/null; then
  echo "with-postgres: PostgreSQL is not installed (bash tools/setup.sh installs it)" >&2
  exit 77
fi

as_server=()
if [ "$(id -u)" -eq 0 ]; then
  server_user=postgres
  id -u "$server_user" >/dev/null 2>&1 || server_user=nobody
  as_server=(runuser -u "$server_user" --)
fi

dir=$(mktemp -d "${TMPDIR:-/tmp}/kb-postgres.XXXXXX")
server_started=0
. "$(dirname "$0")/parancs.sh"
stop_all() {
  local status=$?
  trap - EXIT INT TERM
  parancs_leallit
  if ((server_started)); then
    "${as_server[@]}" "$pg_bin/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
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
server_options="-c listen_addresses='' -c unix_socket_directories='$dir' -p $port"
server_options+=" -c fsync=off -c synchronous_commit=off -c full_page_writes=off"
server_started=1
if ! "${as_server[@]}" "$pg_bin/pg_ctl" -D "$dir/data" -o "$server_options" -l "$dir/server.log" \
    -w -t 60 start >/dev/null 2>&1; then
  echo "with-postgres: the server did not start:" >&2
  cat "$dir/server.log" >&2
  exit 1
fi

export PGHOST=$dir PGPORT=$port PGUSER=$superuser PGDATABASE=postgres
unset PGPASSWORD PGSERVICE PGHOSTADDR PGOPTIONS
parancs_futtat "$@"

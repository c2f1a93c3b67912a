#!/usr/bin/env bash
# Runs a command beside throwaway ClickHouse servers of its own:
#
#   tests/engines/with-clickhouse.sh [--cluster] CMD [ARG...]
#
# Without --cluster one server runs; with it two, which form the two-shard
# cluster "kbsql_teszt" (one shard each, in <remote_servers> of both
# servers' configuration). Each server has a new temporary folder for its
# configuration, data and logs, and listens on 127.0.0.1 only, on a free
# port picked at run time. CMD runs with these set:
#   KB_CLICKHOUSE_HOST     127.0.0.1
#   KB_CLICKHOUSE_PORT     the native (TCP) port of the first server
#   KB_CLICKHOUSE_PORTS    the native ports of all servers, space-separated
#   KB_CLICKHOUSE_CLUSTER  kbsql_teszt (--cluster only; unset otherwise)
#   KB_CLICKHOUSE_ENGINE   clickhouse:127.0.0.1:PORT, kbsql's --engine value
# and this script exits with CMD's status. The servers are stopped and
# their folders removed on every way out: CMD's end, a failure here, INT or
# TERM. The user is "default", without a password.
# Exits 77 (the tests' "skipped") when ClickHouse's programs are absent.
set -euo pipefail
servers=1
if [ "${1:-}" = "--cluster" ]; then servers=2; shift; fi
if (($# == 0)); then
  echo "usage: $0 [--cluster] CMD [ARG...]" >&2
  exit 2
fi
server_bin=$(command -v clickhouse-server || true)
if [ -z "$server_bin" ] && [ -x /usr/sbin/clickhouse-server ]; then server_bin=/usr/sbin/clickhouse-server; fi
if [ -z "$server_bin" ] || ! command -v clickhouse-client >/dev/null; then
  echo "with-clickhouse: ClickHouse is not installed (bash tools/setup.sh installs it)" >&2
  exit 77
fi
cluster=kbsql_teszt

dirs=()
pids=()
. "$(dirname "$0")/parancs.sh"
stop_all() {
  local status=$?
  trap - EXIT INT TERM
  parancs_leallit
  local pid
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do folyamat_megvar "$pid"; done
  for d in "${dirs[@]}"; do rm -rf "$d"; done
  exit "$status"
}
trap stop_all EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Free ports, as the kernel hands them out; a server that finds its port
# taken in the meantime fails to start, and this script with it.
read -r -a ports <<<"$(python3 -c '
import socket, sys
socks = [socket.socket() for _ in range(int(sys.argv[1]))]
for s in socks: s.bind(("127.0.0.1", 0))
print(" ".join(str(s.getsockname()[1]) for s in socks))' "$servers")"

shards=""
for port in "${ports[@]}"; do
  shards+="<shard><replica><host>127.0.0.1</host><port>$port</port></replica></shard>"
done

# KB_CLICKHOUSE_LOG_QUERIES=1: every query goes to system.query_log (each
# server's own part of a distributed one too), flushed every 200 ms. Only
# for short runs: each flush writes a part of its own.
query_log="" log_queries=""
if [ "${KB_CLICKHOUSE_LOG_QUERIES:-}" = 1 ]; then
  query_log="  <query_log><database>system</database><table>query_log</table><flush_interval_milliseconds>200</flush_interval_milliseconds></query_log>"
  log_queries="<log_queries>1</log_queries>"
fi

for port in "${ports[@]}"; do
  dir=$(mktemp -d "${TMPDIR:-/tmp}/kb-clickhouse.XXXXXX")
  dirs+=("$dir")
  mkdir -p "$dir/data" "$dir/tmp" "$dir/user_files" "$dir/format_schemas"
  cat >"$dir/config.xml" <<XML
<?xml version="1.0"?>
<yandex>
  <logger><level>warning</level><log>$dir/server.log</log><errorlog>$dir/error.log</errorlog><console>0</console></logger>
  <listen_host>127.0.0.1</listen_host>
  <tcp_port>$port</tcp_port>
  <path>$dir/data/</path>
  <tmp_path>$dir/tmp/</tmp_path>
  <user_files_path>$dir/user_files/</user_files_path>
  <format_schema_path>$dir/format_schemas/</format_schema_path>
  <users_config>$dir/users.xml</users_config>
  <default_profile>default</default_profile>
  <default_database>default</default_database>
  <mark_cache_size>268435456</mark_cache_size>
  <uncompressed_cache_size>268435456</uncompressed_cache_size>
  <max_concurrent_queries>50</max_concurrent_queries>
  <remote_servers><$cluster>$shards</$cluster></remote_servers>
$query_log
</yandex>
XML
  cat >"$dir/users.xml" <<XML
<?xml version="1.0"?>
<yandex>
  <profiles><default><max_memory_usage>8000000000</max_memory_usage>$log_queries</default></profiles>
  <users><default>
    <password></password>
    <networks><ip>127.0.0.1</ip><ip>::1</ip></networks>
    <profile>default</profile><quota>default</quota>
  </default></users>
  <quotas><default><interval><duration>3600</duration><queries>0</queries><errors>0</errors>
    <result_rows>0</result_rows><read_rows>0</read_rows><execution_time>0</execution_time></interval></default></quotas>
</yandex>
XML
  (cd "$dir" && exec "$server_bin" --config-file="$dir/config.xml" </dev/null >"$dir/stdout.log" 2>&1) &
  pids+=($!)
done

# Every server answers a query, or this fails within 60 s.
for i in "${!ports[@]}"; do
  for attempt in $(seq 600); do
    if timeout 10 clickhouse-client --host 127.0.0.1 --port "${ports[$i]}" --query "SELECT 1" \
        </dev/null >/dev/null 2>&1; then
      break
    fi
    if ! kill -0 "${pids[$i]}" 2>/dev/null || ((attempt == 600)); then
      echo "with-clickhouse: the server on port ${ports[$i]} did not start:" >&2
      tail -n 20 "${dirs[$i]}/error.log" "${dirs[$i]}/stdout.log" >&2 2>/dev/null || true
      exit 1
    fi
    sleep 0.1
  done
done

export KB_CLICKHOUSE_HOST=127.0.0.1 KB_CLICKHOUSE_PORT=${ports[0]} KB_CLICKHOUSE_PORTS="${ports[*]}"
export KB_CLICKHOUSE_ENGINE=clickhouse:127.0.0.1:${ports[0]}
if ((servers > 1)); then export KB_CLICKHOUSE_CLUSTER=$cluster; else unset KB_CLICKHOUSE_CLUSTER; fi
parancs_futtat "$@"

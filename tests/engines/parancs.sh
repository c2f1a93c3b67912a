# Sourced by the with-*.sh scripts: runs their command so that INT and TERM
# reach the scripts' traps at once, and ends that command from a trap.

parancs_pid=""

# Runs CMD ARG... in the background, waits for it and exits with its status.
parancs_futtat() {
  set +e
  "$@" &
  parancs_pid=$!
  wait "$parancs_pid"
  local status=$?
  parancs_pid=""
  exit "$status"
}

# Ends a command still running (from an exit trap).
parancs_leallit() {
  if [ -n "$parancs_pid" ]; then
    kill -TERM "$parancs_pid" 2>/dev/null || true
    wait "$parancs_pid" 2>/dev/null || true
  fi
}

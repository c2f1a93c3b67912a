# Sourced by the with-*.sh scripts: runs their command so that INT and TERM
# reach the scripts' traps at once, ends that command from a trap, and
# waits for a server that was told to stop.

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

# Waits for a process that was sent its signal to stop; one still there
# after 20 s is killed.
folyamat_megvar() {
  local _
  for _ in $(seq 200); do kill -0 "$1" 2>/dev/null || break; sleep 0.1; done
  kill -KILL "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}

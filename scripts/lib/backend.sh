# Starting the local backend for scripts/run (sourced). kv_start_backend DEVSERVER DATA LOG
# [SECONDS] starts DEVSERVER on a free loopback port with its store in DATA and the demo data,
# its output in LOG, and waits up to SECONDS (default KV_BACKEND_WAIT_SECONDS, else 120) until
# it listens and takes a connection. Then DEV_PID and KV_BACKEND_PORT are set and it returns 0.
# When the backend exits first, or does not listen in time (it is stopped then), it prints why,
# with the last error line of LOG, and returns 1.

# The last line of the log that tells what went wrong (else its last line).
kv_backend_log_reason() {
  local reason
  reason=$(grep -E '^korvane_devserver: |[Ee]rror|[Ff]ailed|[Vv]iolation' "$1" 2>/dev/null | tail -n1 || true)
  [ -n "$reason" ] || reason=$(grep -v '^[[:space:]]*$' "$1" 2>/dev/null | tail -n1 || true)
  printf '%s' "${reason#korvane_devserver: }"
}

kv_start_backend() {
  local devserver="$1" data="$2" log="$3" seconds="${4:-${KV_BACKEND_WAIT_SECONDS:-120}}"
  DEV_PID=""
  KV_BACKEND_PORT=""
  # Port 0: the server picks a free one and prints "listening on 127.0.0.1:PORT" once it is ready.
  "$devserver" --port 0 --data "$data" --demo >"$log" 2>&1 &
  local pid=$! port="" tries=$((seconds * 10)) status
  while [ "$tries" -gt 0 ]; do
    port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$log" | head -n1)
    if [ -n "$port" ] && (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
      DEV_PID=$pid
      KV_BACKEND_PORT=$port
      return 0
    fi
    if ! kill -0 "$pid" 2>/dev/null; then
      status=0
      wait "$pid" 2>/dev/null || status=$?
      echo "[run] the local backend stopped at its start (exit status $status): $(kv_backend_log_reason "$log")" >&2
      echo "[run] its log: $log" >&2
      return 1
    fi
    sleep 0.1
    tries=$((tries - 1))
  done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  local reason
  reason=$(kv_backend_log_reason "$log")
  echo "[run] the local backend did not listen within $seconds s${reason:+: $reason}" >&2
  echo "[run] its log: $log" >&2
  return 1
}

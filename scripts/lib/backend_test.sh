#!/usr/bin/env bash
# Test of kv_start_backend with the real backend: a fresh store starts and takes connections; a
# store that cannot open stops the start with the backend's own error; a backend that never
# listens is given up on and stopped. Usage: backend_test.sh KORVANE_DEVSERVER
set -uo pipefail
DEVSERVER="$1"
source "$(dirname "$0")/backend.sh"
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
passed=0 failed=0
check() { # NAME CONDITION...
  local name="$1"; shift
  if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED: $name" >&2; fi
}

# A fresh store: ready, and its port answers.
mkdir -p "$WORK/fresh"
kv_start_backend "$DEVSERVER" "$WORK/fresh" "$WORK/fresh.log" 60 2>"$WORK/fresh.err"
check "a fresh store starts" [ $? -eq 0 ]
check "the port is set" [ -n "$KV_BACKEND_PORT" ]
check "the port takes connections" bash -c "exec 3<>/dev/tcp/127.0.0.1/$KV_BACKEND_PORT"
[ -n "$DEV_PID" ] && kill "$DEV_PID" && wait "$DEV_PID" 2>/dev/null

# A store that is not a database: the backend exits at once, and the reason is its own error.
mkdir -p "$WORK/broken"
echo "not a database" >"$WORK/broken/devserver.sqlite"
kv_start_backend "$DEVSERVER" "$WORK/broken" "$WORK/broken.log" 60 2>"$WORK/broken.err"
check "a broken store fails the start" [ $? -ne 0 ]
check "no backend is left to stop" [ -z "$DEV_PID" ]
reason=$(grep '^korvane_devserver: ' "$WORK/broken.log" | tail -n1)
check "the log holds the error" [ -n "$reason" ]
check "the error is shown" grep -qF "stopped at its start (exit status 1): ${reason#korvane_devserver: }" "$WORK/broken.err"

# A program that never listens: given up on after the wait, and stopped.
printf '#!/usr/bin/env bash\necho $$ >"%s"\necho "opening the store"\nexec sleep 60\n' "$WORK/silent.pid" >"$WORK/silent"
chmod +x "$WORK/silent"
start=$SECONDS
kv_start_backend "$WORK/silent" "$WORK/fresh" "$WORK/silent.log" 1 2>"$WORK/silent.err"
check "a backend that never listens fails the start" [ $? -ne 0 ]
check "within the wait" [ $((SECONDS - start)) -le 5 ]
check "the reason says so" grep -qF "did not listen within 1 s: opening the store" "$WORK/silent.err"
check "the program is stopped" bash -c "! kill -0 $(cat "$WORK/silent.pid") 2>/dev/null"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]

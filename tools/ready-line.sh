# Sourced by the scripts that start a demo mall in the background.
# ready_line OUT PID LOG: waits up to a minute for the server's "READY ..." line in OUT
# and prints it; a server that dies first has its LOG printed on stderr, and fails.
ready_line() {
  local out=$1 pid=$2 log=$3
  for _ in $(seq 1 600); do
    if grep -q '^READY' "$out" 2>/dev/null; then
      grep -m1 '^READY' "$out"
      return 0
    fi
    kill -0 "$pid" 2>/dev/null || { cat "$log" >&2; return 1; }
    sleep 0.1
  done
  echo "The demo mall did not start within a minute." >&2
  return 1
}

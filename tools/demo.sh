#!/usr/bin/env bash
# Starts the bundled demo mall on loopback and Kestrel on it; stops the mall
# when Kestrel ends. Without a display, runs a collection of two
# sub-categories with kestrel-cli instead and prints where the CSV went.
#   tools/demo.sh BUILD_DIR
#   tools/demo.sh BUILD_DIR today   today's shape of the mall (https, embedded
#                                   data, the item search service), in the window
#                                   with the search chosen, or with kestrel-cli
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
. "$ROOT/tools/ready-line.sh"
BUILD=${1:-$ROOT/build}
if [ "${2:-}" = today ]; then
  exec "$ROOT/tools/demo-today.sh" "$BUILD"
fi
WORK=$(mktemp -d /tmp/kestrel-demo-XXXXXX)
READY=$WORK/ready

/usr/bin/python3 "$ROOT/tools/demo-mall/server.py" --root "$WORK/mall" --port 0 \
  --generate "--stores 3000 --seed 1 --fault-rate 0.01" >"$READY" 2>"$WORK/server.log" &
SERVER=$!
cleanup() {
  kill "$SERVER" 2>/dev/null || true
  wait "$SERVER" 2>/dev/null || true
  rm -rf "$WORK/mall"
}
trap cleanup EXIT INT TERM

line=$(ready_line "$READY" "$SERVER" "$WORK/server.log") || exit 1
export KESTREL_MALL_HOST=$(sed -n 's/.*mall_host=\([^ ]*\).*/\1/p' <<<"$line")
export KESTREL_STORE_HOST=$(sed -n 's/.*store_host=\([^ ]*\).*/\1/p' <<<"$line")
echo "Demo mall: listings on $KESTREL_MALL_HOST, store pages on $KESTREL_STORE_HOST"

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -x "$BUILD/bin/kestrel" ]; then
  "$BUILD/bin/kestrel"
else
  echo "No display found: running kestrel-cli on two sub-categories instead of the window."
  "$BUILD/bin/kestrel-cli" collect --csv "$WORK/demo.csv" 2494 2495
  echo "CSV written to $WORK/demo.csv"
fi

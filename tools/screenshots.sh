#!/usr/bin/env bash
# Pictures of Kestrel's windows on the demo mall, for the documentation.
#   tools/screenshots.sh [BUILD_DIR] [OUT_DIR]
# BUILD_DIR defaults to ./build (built with the windows), OUT_DIR to
# ./screenshots. Starts the demo mall on loopback, runs a collection of two
# sub-categories under xvfb-run (a 1366×768 screen) and saves main-opening.png, main-running.png, main-grid.png,
# main-grid-marks.png, main-log.png, check-list.png, about.png and help.png into OUT_DIR; then
# the window on today's shape of the mall (tools/demo-mall/today_mall.py: the item search
# service chosen, removed stores and a 489 slow-down) into today-opening.png, today-running.png,
# today-grid.png and today-log.png.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
. "$ROOT/tools/ready-line.sh"
BUILD=$(realpath -m "${1:-$ROOT/build}")
OUT=$(realpath -m "${2:-$ROOT/screenshots}")
PYTHON=/usr/bin/python3
DRIVER="$BUILD/bin/kestrel-screenshots"

if [ ! -x "$DRIVER" ]; then
  echo "no $DRIVER: build first (cmake --build $BUILD)" >&2
  exit 1
fi
command -v xvfb-run >/dev/null || { echo "xvfb-run is missing (apt-get install xvfb xauth)" >&2; exit 1; }

WORK=$(mktemp -d)
SERVER=
cleanup() {
  if [ -n "$SERVER" ]; then kill "$SERVER" 2>/dev/null || true; wait "$SERVER" 2>/dev/null || true; fi
  rm -rf "$WORK"
}
trap cleanup EXIT

# A small mall with a few failing stores, answering a little slowly so the
# running window can be caught with its progress bars.
"$PYTHON" "$ROOT/tools/demo-mall/server.py" --root "$WORK/mall" --port 0 --store-port 0 \
  --generate "--stores 300 --seed 7 --sub-categories 2494,2495 --fault-rate 0.02" --latency 15 \
  >"$WORK/server.out" 2>"$WORK/server.err" &
SERVER=$!
READY=$(ready_line "$WORK/server.out" "$SERVER" "$WORK/server.err") || exit 1
KESTREL_MALL_HOST=$(sed -n 's/.*mall_host=\([^ ]*\).*/\1/p' <<<"$READY")
KESTREL_STORE_HOST=$(sed -n 's/.*store_host=\([^ ]*\).*/\1/p' <<<"$READY")
export KESTREL_MALL_HOST KESTREL_STORE_HOST

mkdir -p "$OUT"
xvfb-run -a -s "-screen 0 1366x768x24" "$DRIVER" "$OUT" 2494 2495
kill "$SERVER" 2>/dev/null || true
wait "$SERVER" 2>/dev/null || true
SERVER=

# Today's shape: https with a test authority, the item search service and its application id.
"$PYTHON" "$ROOT/tools/demo-mall/today_mall.py" --port 0 --tls-dir "$WORK/tls" --burst-489 40:2 \
  >"$WORK/today.out" 2>"$WORK/today.err" &
SERVER=$!
HOST=$(ready_line "$WORK/today.out" "$SERVER" "$WORK/today.err" | sed -n 's/^READY host=//p')
[ -n "$HOST" ] || { echo "today's demo mall did not start" >&2; exit 1; }
KESTREL_STORE_HOST=$HOST KESTREL_SEARCH_HOST=$HOST KESTREL_APP_ID=demo-app-id \
  xvfb-run -a -s "-screen 0 1366x768x24" "$DRIVER" --today "$ROOT/tools/rules/todays-mall-search.json" \
  "$WORK/tls/ca.pem" "$OUT" 2495 2496
echo "screenshots in $OUT"

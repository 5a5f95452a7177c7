#!/usr/bin/env bash
# Today's shape of the mall on loopback (tools/demo-mall/today_mall.py: https
# with a test authority, profile pages with embedded data, the item search
# service with its 1,000-hit cap, removed stores, a 489 burst). With a display,
# the window on it, the item search service chosen (a settings folder of the demo's
# own: the user's settings stay as they were); without one, kestrel-cli on it:
# three sub-categories through the item search service, then a store list.
#   tools/demo-today.sh BUILD_DIR
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
. "$ROOT/tools/ready-line.sh"
BUILD=${1:-$ROOT/build}
WORK=$(mktemp -d /tmp/kestrel-today-XXXXXX)

/usr/bin/python3 "$ROOT/tools/demo-mall/today_mall.py" --port 0 --tls-dir "$WORK/tls" \
  --burst-489 155:2 >"$WORK/ready" 2>"$WORK/server.log" &
SERVER=$!
trap 'kill "$SERVER" 2>/dev/null || true; wait "$SERVER" 2>/dev/null || true' EXIT INT TERM
HOST=$(ready_line "$WORK/ready" "$SERVER" "$WORK/server.log" | sed -n 's/^READY host=//p')
[ -n "$HOST" ] || exit 1
export KESTREL_STORE_HOST=$HOST KESTREL_SEARCH_HOST=$HOST KESTREL_APP_ID=demo-app-id
echo "Today's mall: store pages and the item search service on https://$HOST"

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -x "$BUILD/bin/kestrel" ]; then
  # The window keeps its settings in XDG_DATA_HOME/Kestrel: the demo's own there.
  export XDG_DATA_HOME=$WORK/data
  mkdir -p "$XDG_DATA_HOME/Kestrel"
  printf '[run]\nsource=item_search\nrules_file=%s\n' "$ROOT/tools/rules/todays-mall-search.json" \
    >"$XDG_DATA_HOME/Kestrel/kestrel.ini"
  echo "Opening the window; tick sub-categories 2494 to 2496 and press F5."
  "$BUILD/bin/kestrel" --ca-file "$WORK/tls/ca.pem"
  exit 0
fi
echo "No display found: running kestrel-cli on today's mall instead of the window."

"$BUILD/bin/kestrel-cli" collect --rules "$ROOT/tools/rules/todays-mall-search.json" --ca-file "$WORK/tls/ca.pem" \
  --delay 0 --retries 3 --retry-wait 0 --report "$WORK/search.json" --csv "$WORK/search.csv" 2494 2495 2496
echo "CSV written to $WORK/search.csv, the account to $WORK/search.json"

printf 's2494-001\nhttps://store.shopping.yahoo.co.jp/s2494-002/info.html\ns2494-007\n' >"$WORK/stores.txt"
"$BUILD/bin/kestrel-cli" collect --rules "$ROOT/tools/rules/todays-mall.json" --ca-file "$WORK/tls/ca.pem" \
  --delay 0 --csv "$WORK/stores.csv" --stores "$WORK/stores.txt"
echo "CSV of the store list written to $WORK/stores.csv"

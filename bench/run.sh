#!/usr/bin/env bash
# Runs every benchmark against a release build and writes bench/results/latest.md.
#
#   bench/run.sh BUILD_DIR [--quick] [--runs N] [--stores N] [--scale N,N,...]
#                          [--no-scrapy] [--no-scale] [--no-micro] [--no-profile] [--work DIR]
#
#   --quick      one run each, a 2,000-store mall and a 2,000/10,000 scale curve
#   --runs N     runs per figure (default 3; BENCH_RUNS)
#   --stores N   mall of the floor / Kestrel / Scrapy comparison (default 2000; BENCH_STORES)
#   --scale L    mall sizes of the scale curve (default 2000,20000,100000; BENCH_SCALE)
#   --work DIR   keep the scratch files (malls, CSVs, outputs) there (BENCH_WORK)
# Needs nginx, python3-scrapy and the build's kestrel-cli, bench_floor, bench_store,
# bench_check_list, bench_store_list, bench_parse, bench_export, bench_export_xlsx and bench_codec (./kestrel.sh bench installs and builds them).
set -euo pipefail
ROOT=$(cd "$(dirname "$(readlink -f "$0")")/.." && pwd)
PY=/usr/bin/python3

usage() { sed -n '2,13p' "$0" >&2; exit 2; }
[ $# -ge 1 ] || usage
BUILD=$(cd "$1" && pwd); shift

runs=${BENCH_RUNS:-3}
stores=${BENCH_STORES:-2000}
scale=${BENCH_SCALE:-2000,20000,100000}
work=${BENCH_WORK:-}
extra=()
while [ $# -gt 0 ]; do
  case "$1" in
    --quick) runs=1; stores=2000; scale=2000,10000 ;;
    --runs) runs=$2; shift ;;
    --stores) stores=$2; shift ;;
    --scale) scale=$2; shift ;;
    --work) work=$2; shift ;;
    --no-scrapy|--no-scale|--no-micro|--no-profile) extra+=("$1") ;;
    *) usage ;;
  esac
  shift
done
[ -z "$work" ] || extra+=(--work "$work")

for exe in kestrel-cli bench_floor bench_store bench_check_list bench_store_list bench_parse bench_export bench_export_xlsx bench_codec; do
  [ -x "$BUILD/bin/$exe" ] || { echo "$BUILD/bin/$exe is missing; build the benchmarks first" >&2; exit 1; }
done
[ -x /usr/sbin/nginx ] || { echo "nginx is missing (apt-get install nginx-light)" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time is missing (apt-get install time)" >&2; exit 1; }
"$PY" -c 'import scrapy' 2>/dev/null || { echo "Scrapy is missing (apt-get install python3-scrapy)" >&2; exit 1; }
if ! grep -q '^CMAKE_BUILD_TYPE:STRING=Release$' "$BUILD/CMakeCache.txt"; then
  echo "warning: $BUILD is not a Release build; the figures will not be representative" >&2
fi

exec "$PY" "$ROOT/bench/collect/suite.py" --build "$BUILD" --source "$ROOT" \
  --markdown "$ROOT/bench/results/latest.md" --runs "$runs" --stores "$stores" --scale "$scale" "${extra[@]}"

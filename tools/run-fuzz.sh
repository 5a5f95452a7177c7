#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a while, seeded with
# the page fixtures. SECONDS_EACH (default 60) sets the time per target.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
SECONDS_EACH=${SECONDS_EACH:-60}
BUILD=$ROOT/build-fuzz
CC=clang-14 CXX=clang++-14 cmake -S "$ROOT" -B "$BUILD" -DKESTREL_FUZZ=ON -DKESTREL_BUILD_GUI=OFF \
  -DKESTREL_BUILD_TESTS=OFF >/dev/null
cmake --build "$BUILD" -j "$(nproc)" --target fuzz_store_page fuzz_category_page fuzz_decode fuzz_rules
CORPUS=$(mktemp -d /tmp/kestrel-fuzz-XXXXXX)
trap 'rm -rf "$CORPUS"' EXIT
mkdir -p "$CORPUS/store" "$CORPUS/listing" "$CORPUS/decode" "$CORPUS/rules"
cp "$ROOT/tests/data/store_profile.html" "$CORPUS/store/"
cp "$ROOT/tests/data/listing_page.html" "$CORPUS/listing/"
cp "$ROOT"/tests/data/*.html "$CORPUS/decode/"
cp "$ROOT"/tools/rules/*.json "$CORPUS/rules/"
cd "$CORPUS"
for target in store:fuzz_store_page listing:fuzz_category_page decode:fuzz_decode rules:fuzz_rules; do
  "$BUILD/bin/${target#*:}" -max_total_time="$SECONDS_EACH" -max_len=200000 -timeout=10 "$CORPUS/${target%%:*}"
done

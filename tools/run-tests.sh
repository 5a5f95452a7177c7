#!/usr/bin/env bash
# Builds and runs every test: the whole suite once, then the core's tests once
# more under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
JOBS=$(nproc)
export QT_QPA_PLATFORM=offscreen

cmake -S "$ROOT" -B "$ROOT/build" -DKESTREL_BUILD_TESTS=ON -DKESTREL_WERROR=ON >/dev/null
cmake --build "$ROOT/build" -j "$JOBS"
ctest --test-dir "$ROOT/build" --output-on-failure -j "$JOBS"

cmake -S "$ROOT" -B "$ROOT/build-asan" -DCMAKE_BUILD_TYPE=Debug -DKESTREL_SANITIZE=ON -DKESTREL_BUILD_GUI=OFF -DKESTREL_BUILD_TESTS=ON -DKESTREL_WERROR=ON >/dev/null
cmake --build "$ROOT/build-asan" -j "$JOBS"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir "$ROOT/build-asan" --output-on-failure -j "$JOBS" -L core

# The Windows build under Wine, where its libraries were built before (./kestrel.sh windows).
# A fresh machine skips it rather than spend an hour building Qt for Windows.
CACHE=${KESTREL_WIN_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/kestrel}
# Only the libraries of today's sources and flags count: older ones would mean an hour of building.
PREFIX=
if compgen -G "$CACHE/win64-*/.complete" >/dev/null && command -v wine >/dev/null; then
  PREFIX=$("$ROOT/tools/windows/deps.sh" --print-prefix 2>/dev/null || true)
fi
if [ -n "$PREFIX" ] && [ -f "$PREFIX/.complete" ]; then
  "$ROOT/tools/windows/build.sh"
  python3 "$ROOT/tests/windows/wine_e2e.py" "$ROOT/build/bin" "$ROOT"/build-windows/kestrel-*-windows-x64 "$ROOT"
else
  echo "Windows build under Wine: skipped (no Windows libraries of today's sources in $CACHE; ./kestrel.sh windows builds them)"
fi

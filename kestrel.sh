#!/usr/bin/env bash
# Kestrel's one entry point for a Debian 12 machine:
#   ./kestrel.sh demo    install what is missing, build, start the demo mall and Kestrel on it
#   ./kestrel.sh test    install what is missing, build, run every test
#   ./kestrel.sh run     build and start Kestrel on the real mall
#   ./kestrel.sh bench   build in release mode and run the benchmarks
#   ./kestrel.sh fuzz    build the fuzz targets with clang and run each for a minute
#   ./kestrel.sh windows cross-build the programs for Windows into dist/*.zip (first time about an hour)
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")"
ROOT=$PWD
JOBS=$(nproc)

# What building the two programs needs (libxlsxwriter links zlib, which its -dev package does not pull in).
BUILD_PACKAGES=(cmake g++ make pkg-config qt6-base-dev qt6-qpa-plugins libcurl4-openssl-dev libssl-dev libpcre2-dev
  libsqlite3-dev libicu-dev nlohmann-json3-dev zlib1g-dev python3 fonts-noto-cjk
  qt6-translations-l10n libxlsxwriter-dev)
# What running them needs: the trust store for https.
RUN_PACKAGES=(ca-certificates)
TEST_PACKAGES=(libgtest-dev googletest xvfb xauth nginx-light sqlite3 python3-openpyxl openssl clang-format)
FUZZ_PACKAGES=(clang-14 libclang-rt-14-dev)
BENCH_PACKAGES=(nginx-light sqlite3 python3-scrapy curl time)
# The Windows build: Debian's cross compiler, Qt's host tools, what unpacks and builds
# the libraries' source packages (SQLite's needs tclsh), and Wine for its tests.
WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 qt6-base-dev-tools
  ninja-build dpkg-dev xz-utils tcl wine wine64 xvfb xauth x11-utils)

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

# Installs the packages that are not installed yet (apt-get update first).
need_packages() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    as_root apt-get update
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
  fi
}

build() { # build DIR [cmake options...]
  local dir=$1; shift
  cmake -S "$ROOT" -B "$dir" "$@" >/dev/null
  cmake --build "$dir" -j "$JOBS"
}

# The two programs only: a first start should not wait for the test suite to compile.
build_programs() {
  cmake -S "$ROOT" -B "$ROOT/build" -DKESTREL_BUILD_TESTS=OFF >/dev/null
  cmake --build "$ROOT/build" -j "$JOBS" --target kestrel kestrel-cli
}

cmd=${1:-demo}
shift || true
case "$cmd" in
  demo)
    need_packages "${BUILD_PACKAGES[@]}" "${RUN_PACKAGES[@]}"
    build_programs
    exec "$ROOT/tools/demo.sh" "$ROOT/build" "$@"
    ;;
  run)
    need_packages "${BUILD_PACKAGES[@]}" "${RUN_PACKAGES[@]}"
    build_programs
    exec "$ROOT/build/bin/kestrel" "$@"
    ;;
  test)
    need_packages "${BUILD_PACKAGES[@]}" "${RUN_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
    exec "$ROOT/tools/run-tests.sh" "$@"
    ;;
  bench)
    need_packages "${BUILD_PACKAGES[@]}" "${BENCH_PACKAGES[@]}"
    build build-release -DCMAKE_BUILD_TYPE=Release -DKESTREL_BUILD_TESTS=OFF -DKESTREL_BUILD_BENCH=ON
    exec "$ROOT/bench/run.sh" "$ROOT/build-release" "$@"
    ;;
  fuzz)
    need_packages "${BUILD_PACKAGES[@]}" "${FUZZ_PACKAGES[@]}"
    exec "$ROOT/tools/run-fuzz.sh" "$@"
    ;;
  windows)
    need_packages "${BUILD_PACKAGES[@]}" "${WINDOWS_PACKAGES[@]}"
    exec "$ROOT/tools/windows/build.sh" "$@"
    ;;
  *)
    sed -n '2,8p' "$0" >&2
    exit 2
    ;;
esac

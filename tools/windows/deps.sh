#!/usr/bin/env bash
# Builds the Windows libraries Kestrel links from Debian 12's own source packages,
# once, into a cache named after every source version and this script's flags.
# Prints the prefix. Usage: tools/windows/deps.sh [--print-prefix]
set -euo pipefail
HERE=$(cd "$(dirname "$(readlink -f "$0")")" && pwd)
JOBS=$(nproc)
CACHE_ROOT=${KESTREL_WIN_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/kestrel}
SOURCES=(qt6-base zlib pcre2 sqlite3 curl libxlsxwriter nlohmann-json3)

# apt with a deb-src list of our own, so the machine's sources stay as they are.
APT_DIR=$CACHE_ROOT/apt
mkdir -p "$APT_DIR/lists/partial"
sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources >"$APT_DIR/sources.sources" 2>/dev/null ||
  { echo "No /etc/apt/sources.list.d/debian.sources to take the Debian mirrors from." >&2; exit 2; }
APT_OPTS=(-o "Dir::Etc::SourceList=$APT_DIR/sources.sources" -o Dir::Etc::SourceParts=/dev/null
  -o "Dir::State::Lists=$APT_DIR/lists")
if [ -z "$(ls -A "$APT_DIR/lists" | grep -v partial || true)" ] || [ -n "${KESTREL_WIN_REFRESH:-}" ]; then
  apt-get "${APT_OPTS[@]}" update >&2
fi

versions_of() { apt-cache "${APT_OPTS[@]}" showsrc "$1" | awk '/^Version:/{print $2}' | sort -Vru; }
version_of() { versions_of "$1" | head -1; }
KEY=""
for s in "${SOURCES[@]}"; do KEY+="$s=$(version_of "$s");"; done
FLAGS_HASH=$(cat "$0" "$HERE/mingw-w64.cmake" | sha256sum | cut -c1-12)
NAME=win64-$(printf '%s' "$KEY" | sha256sum | cut -c1-12)-$FLAGS_HASH
PREFIX=$CACHE_ROOT/$NAME
if [ "${1:-}" = --print-prefix ]; then echo "$PREFIX"; exit 0; fi
if [ -f "$PREFIX/.complete" ]; then echo "$PREFIX"; exit 0; fi

WORK=$CACHE_ROOT/work-$NAME
mkdir -p "$WORK" "$PREFIX"
printf '%s\n' "$KEY" | tr ';' '\n' >"$PREFIX/versions.txt"
TOOLCHAIN=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$HERE/mingw-w64.cmake" -DKESTREL_WIN_PREFIX="$PREFIX"
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIX")

# Unpacks a source package (Debian's patches applied) and prints its folder. The newest
# version first; a mirror that lacks its files (a security update) falls back to the one before.
unpack() {
  local name=$1 version dir
  dir=$(ls -d "$WORK/$name"-*/ 2>/dev/null | head -1 || true)
  if [ -z "$dir" ]; then
    for version in $(versions_of "$name"); do
      if (cd "$WORK" && apt-get "${APT_OPTS[@]}" source -q "$name=$version" >&2); then
        echo "$name $version" >>"$PREFIX/built-from.txt"
        break
      fi
    done
    dir=$(ls -d "$WORK/$name"-*/ | head -1)
  fi
  echo "${dir%/}"
}

step() { echo "== $* ($(date +%T))" >&2; }

done_mark() { touch "$PREFIX/.done-$1"; }
is_done() { [ -f "$PREFIX/.done-$1" ]; }

if ! is_done qt; then
  step "Qt"
  src=$(unpack qt6-base)
  rm -rf "$WORK/qt-build" && mkdir -p "$WORK/qt-build" && cd "$WORK/qt-build"
  "$src/configure" -release -xplatform win32-g++ -prefix "$PREFIX/qt" -qt-host-path /usr \
    -nomake examples -nomake tests -no-opengl -no-dbus -no-feature-sql -no-feature-network \
    -no-feature-printsupport -no-feature-xml -no-feature-vulkan -no-feature-tabletevent \
    -qt-zlib -qt-libpng -qt-libjpeg -qt-freetype -qt-harfbuzz -qt-pcre -qt-doubleconversion -no-icu \
    -- -G Ninja -DCMAKE_TOOLCHAIN_FILE="$HERE/mingw-w64.cmake" \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake >&2
  cmake --build . --parallel "$JOBS" >&2
  cmake --install . >&2
  done_mark qt
fi

if ! is_done zlib; then
  step "zlib"
  src=$(unpack zlib)
  cmake -S "$src" -B "$WORK/zlib-build" "${TOOLCHAIN[@]}" >&2
  cmake --build "$WORK/zlib-build" --target zlibstatic >&2
  install -D -m644 "$WORK/zlib-build/libzlibstatic.a" "$PREFIX/lib/libz.a"
  install -m644 "$src/zlib.h" "$WORK/zlib-build/zconf.h" "$PREFIX/include/" 2>/dev/null ||
    { mkdir -p "$PREFIX/include"; install -m644 "$src/zlib.h" "$WORK/zlib-build/zconf.h" "$PREFIX/include/"; }
  done_mark zlib
fi

if ! is_done pcre2; then
  step "PCRE2"
  src=$(unpack pcre2)
  cmake -S "$src" -B "$WORK/pcre2-build" "${TOOLCHAIN[@]}" -DBUILD_SHARED_LIBS=OFF -DPCRE2_BUILD_PCRE2GREP=OFF \
    -DPCRE2_BUILD_TESTS=OFF -DPCRE2_SUPPORT_JIT=ON -DPCRE2_SUPPORT_UNICODE=ON >&2
  cmake --build "$WORK/pcre2-build" >&2 && cmake --install "$WORK/pcre2-build" >&2
  done_mark pcre2
fi

if ! is_done sqlite; then
  step "SQLite"
  src=$(unpack sqlite3)
  # The source package has no amalgamation: make it on this machine, then cross-compile it.
  rm -rf "$WORK/sqlite-host" && mkdir -p "$WORK/sqlite-host" && cd "$WORK/sqlite-host"
  "$src/configure" --disable-tcl >&2 && make sqlite3.c >&2
  x86_64-w64-mingw32-gcc-posix -O2 -c sqlite3.c -o sqlite3.o -DSQLITE_THREADSAFE=1 -DSQLITE_ENABLE_FTS5 \
    -DSQLITE_ENABLE_JSON1 -DSQLITE_DQS=0 >&2
  x86_64-w64-mingw32-ar rcs libsqlite3.a sqlite3.o
  install -D -m644 libsqlite3.a "$PREFIX/lib/libsqlite3.a"
  install -D -m644 sqlite3.h "$PREFIX/include/sqlite3.h"
  install -m644 "$src/src/sqlite3ext.h" "$PREFIX/include/" 2>/dev/null || true
  done_mark sqlite
fi

if ! is_done curl; then
  step "curl"
  src=$(unpack curl)
  cmake -S "$src" -B "$WORK/curl-build" "${TOOLCHAIN[@]}" -DBUILD_SHARED_LIBS=OFF -DCURL_USE_SCHANNEL=ON \
    -DCURL_USE_OPENSSL=OFF -DHTTP_ONLY=ON -DUSE_WIN32_IDN=ON -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF \
    -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBPSL=OFF -DCURL_ZLIB=ON -DZLIB_LIBRARY="$PREFIX/lib/libz.a" \
    -DZLIB_INCLUDE_DIR="$PREFIX/include" -DENABLE_UNICODE=ON >&2
  cmake --build "$WORK/curl-build" >&2 && cmake --install "$WORK/curl-build" >&2
  done_mark curl
fi

if ! is_done xlsxwriter; then
  step "libxlsxwriter"
  src=$(unpack libxlsxwriter)
  cmake -S "$src" -B "$WORK/xlsx-build" "${TOOLCHAIN[@]}" -DBUILD_SHARED_LIBS=OFF -DUSE_SYSTEM_MINIZIP=OFF \
    -DZLIB_LIBRARY="$PREFIX/lib/libz.a" -DZLIB_INCLUDE_DIR="$PREFIX/include" >&2
  cmake --build "$WORK/xlsx-build" >&2 && cmake --install "$WORK/xlsx-build" >&2
  done_mark xlsxwriter
fi

if ! is_done json; then
  step "nlohmann-json"
  src=$(unpack nlohmann-json3)
  cmake -S "$src" -B "$WORK/json-build" "${TOOLCHAIN[@]}" -DJSON_BuildTests=OFF >&2
  cmake --install "$WORK/json-build" >&2
  done_mark json
fi

touch "$PREFIX/.complete"
rm -rf "$WORK"
echo "$PREFIX"

#!/usr/bin/env bash
# Cross-builds kestrel.exe and kestrel-cli.exe for 64-bit Windows and packs them,
# with what they need at run time, into dist/kestrel-<version>-windows-x64.zip.
# The libraries come from tools/windows/deps.sh (built once, then cached).
set -euo pipefail
ROOT=$(cd "$(dirname "$(readlink -f "$0")")/../.." && pwd)
JOBS=$(nproc)
WIN=$ROOT/tools/windows
HOST_BUILD=$ROOT/build-host-tools
WIN_BUILD=${KESTREL_WIN_BUILD:-$ROOT/build-windows}

PREFIX=$("$WIN/deps.sh" | tail -1)

# The code pages' tables, written on this machine by the Linux build's own
# converters, so that both builds give the same bytes.
cmake -S "$ROOT" -B "$HOST_BUILD" -G Ninja -DKESTREL_BUILD_TESTS=OFF -DKESTREL_BUILD_GUI=OFF >/dev/null
cmake --build "$HOST_BUILD" -j "$JOBS" --target kestrel_codec_tables
mkdir -p "$WIN_BUILD"
"$HOST_BUILD/bin/kestrel_codec_tables" "$WIN_BUILD/codec-tables.cpp.new"
cmp -s "$WIN_BUILD/codec-tables.cpp.new" "$WIN_BUILD/codec-tables.cpp" 2>/dev/null ||
  mv "$WIN_BUILD/codec-tables.cpp.new" "$WIN_BUILD/codec-tables.cpp"
rm -f "$WIN_BUILD/codec-tables.cpp.new"

cmake -S "$ROOT" -B "$WIN_BUILD" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$WIN/mingw-w64.cmake" \
  -DKESTREL_WIN_PREFIX="$PREFIX" -DCMAKE_BUILD_TYPE=Release -DKESTREL_BUILD_TESTS=OFF -DKESTREL_BUILD_GUI=ON \
  -DKESTREL_CODEC_TABLES="$WIN_BUILD/codec-tables.cpp" -DQT_HOST_PATH=/usr \
  -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake "$@" >/dev/null
cmake --build "$WIN_BUILD" -j "$JOBS" --target kestrel kestrel-cli kestrel-screenshots

VERSION=$(sed -n 's/^project(Kestrel VERSION \([0-9.]*\).*/\1/p' "$ROOT/CMakeLists.txt")
NAME=kestrel-$VERSION-windows-x64
STAGE=$WIN_BUILD/$NAME
rm -rf "$STAGE" && mkdir -p "$STAGE"/{platforms,styles,translations,db,rules}
QT=$PREFIX/qt
MINGW_GCC=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-libgcc-file-name)")
cp "$WIN_BUILD/bin/kestrel.exe" "$WIN_BUILD/bin/kestrel-cli.exe" "$WIN_BUILD/bin/kestrel.chm" "$STAGE/"
cp "$WIN_BUILD"/bin/db/*.sql "$STAGE/db/"
cp "$QT"/bin/Qt6Core.dll "$QT"/bin/Qt6Gui.dll "$QT"/bin/Qt6Widgets.dll "$STAGE/"
cp "$QT/plugins/platforms/qwindows.dll" "$STAGE/platforms/"
cp "$QT/plugins/styles/qwindowsvistastyle.dll" "$STAGE/styles/"
cp /usr/share/qt6/translations/qtbase_ja.qm "$STAGE/translations/"
cp "$MINGW_GCC/libstdc++-6.dll" "$MINGW_GCC/libgcc_s_seh-1.dll" /usr/x86_64-w64-mingw32/lib/libwinpthread-1.dll "$STAGE/"
cp "$ROOT"/tools/rules/*.json "$STAGE/rules/"
# Notepad opens UTF-8 with its mark and CRLF lines on every Windows version.
{ printf '\xef\xbb\xbf'; sed 's/$/\r/' "$WIN/readme-ja.txt"; } >"$STAGE/はじめにお読みください.txt"
find "$STAGE" -name '*.exe' -o -name '*.dll' | xargs x86_64-w64-mingw32-strip --strip-unneeded

mkdir -p "$ROOT/dist"
rm -f "$ROOT/dist/$NAME.zip"
# Python's zipfile marks non-ASCII names as UTF-8 (bit 11), which Windows' own unzip reads.
python3 - "$WIN_BUILD" "$NAME" "$ROOT/dist/$NAME.zip" <<'PY'
import os, sys, zipfile
base, name, out = sys.argv[1:]
with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
    for folder, _, files in sorted(os.walk(os.path.join(base, name))):
        for f in sorted(files):
            path = os.path.join(folder, f)
            z.write(path, os.path.relpath(path, base))
PY
# The tests under Wine also draw the window with its screenshot driver; it stays out of the zip.
cp "$WIN_BUILD/bin/kestrel-screenshots.exe" "$STAGE/"
echo "$ROOT/dist/$NAME.zip ($(du -k "$ROOT/dist/$NAME.zip" | cut -f1) KB; unpacked $(du -sk "$STAGE" | cut -f1) KB)"

#!/usr/bin/env bash
# Puts Qt for Windows (MinGW-w64, built from Debian's own qt6-base source)
# where the windows preset looks for it: build/qt6-mingw/qt6-mingw-6.4.2,
# unpacked once from the tarball beside the repository
# (../shared/windows/qt6-mingw-6.4.2.tar.xz, or $WEXLOR_QT_MINGW_TARBALL)
# and again only when the tarball's checksum changes. The offscreen platform
# on Windows takes its fonts from the prefix's lib/fonts: Debian's Noto CJK
# is linked there for the tests.
#
# Exit 0 when the prefix is there; 3 with the reason on stdout when it
# cannot be had (the window for Windows is then not built).
set -euo pipefail
cd "$(dirname "$0")/.."
tarball=${WEXLOR_QT_MINGW_TARBALL:-../shared/windows/qt6-mingw-6.4.2.tar.xz}
home=build/qt6-mingw
prefix=$home/qt6-mingw-6.4.2

if [ ! -f "$tarball" ]; then
    echo "no Qt for MinGW at $tarball (Debian packages none; see ../shared/windows/README.md for how it is built)"
    exit 3
fi
sum=$(sha256sum "$tarball" | cut -d' ' -f1)
if [ "$(cat "$home/checksum" 2>/dev/null)" != "$sum" ] || [ ! -d "$prefix" ]; then
    rm -rf "$home"
    mkdir -p "$home"
    tar -xJf "$tarball" -C "$home"
    echo "$sum" >"$home/checksum"
fi
[ -f "$prefix/lib/cmake/Qt6/qt.toolchain.cmake" ] || { echo "$tarball holds no Qt prefix"; exit 3; }
mkdir -p "$prefix/lib/fonts"
for font in /usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc /usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc; do
    [ -f "$font" ] && ln -sf "$font" "$prefix/lib/fonts/"
done
exit 0

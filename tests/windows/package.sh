#!/usr/bin/env bash
# The Windows packages as a user gets them, under Wine: the zip, unpacked
# into a fresh Wine prefix, answers --version, imports a GBK file with a
# Chinese name given on the command line and shows its text on a desktop
# (Xvfb with openbox, Qt's real windows platform); the installer installs
# silently and the installed program answers too. The window's picture is
# left in the build folder (windows-package.png) to be looked at.
#
#   package.sh BUILD_DIR WINE
set -euo pipefail
build=$(cd "$1" && pwd)
wine=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap '"$(dirname "$wine")/wineserver" -k 2>/dev/null || true; rm -rf "$work"' EXIT

export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LANG=C.UTF-8
fail() { echo "package: $*" >&2; exit 1; }

(cd "$build" && cpack >/dev/null)
zip=$(ls "$build"/wexlor-*-win64.zip)
echo "package: $(basename "$zip") $(du -k "$zip" | cut -f1) KB"
unzip -q "$zip" -d "$work"
app=$(ls -d "$work"/wexlor-*-win64)

version=$("$wine" "$app/wexlor.exe" --version 2>/dev/null | tr -d '\r')
[[ $version == "wexlor "[0-9]* ]] || fail "--version said '$version'"
echo "package: --version: $version"
# Wine's desktop process, started without a display for --version, ends
# before the window is asked for on the virtual display.
"$(dirname "$wine")/wineserver" -w

# 中文测试。 GBK, then a byte that is no character; the name is Chinese too.
printf '\xD6\xD0\xCE\xC4\xB2\xE2\xCA\xD4\xA1\xA3 GBK \xFF\r\n\xB5\xDA\xB6\xFE\xD0\xD0\r\n' >"$work/中文名.txt"
export PACKAGE_APP=$app PACKAGE_FILE="Z:${work//\//\\}\\中文名.txt" PACKAGE_SHOT=$build/windows-package.png WINE=$wine
bash "$here/../desktop/run.sh" bash -c '
    "$WINE" "$PACKAGE_APP/wexlor.exe" "$PACKAGE_FILE" 2>/dev/null &
    for _ in $(seq 120); do
        window=$(xdotool search --name "^Wexlor$" 2>/dev/null | head -1) && [ -n "$window" ] && break
        sleep 0.5
    done
    [ -n "${window:-}" ] || { echo "package: no window" >&2; exit 1; }
    # Until the import is shown: the first row of the document (97,16 481x345
    # of the window) is dark text on a light ground (a window not yet painted
    # is all dark).
    shown() { [ "$dark" -gt 40 ] && [ "$dark" -lt 1800 ]; }
    for _ in $(seq 60); do
        import -window "$window" "$PACKAGE_SHOT"
        dark=$(convert "$PACKAGE_SHOT" -crop 200x18+99+18 -colorspace gray -threshold 50% \
               -format "%[fx:int(w*h*(1-mean))]" info:)
        shown && break
        sleep 0.5
    done
    echo "package: $dark of 3600 pixels dark in the first row of the document"
    shown || { echo "package: the document shows no text" >&2; exit 1; }
'

installer=$(ls "$build"/wexlor-*-win64.exe 2>/dev/null || true)
if [ -n "$installer" ]; then
    "$wine" "$installer" /S /D='C:\Wexlor' 2>/dev/null
    installed=$("$wine" 'C:\Wexlor\wexlor.exe' --version 2>/dev/null | tr -d '\r')
    [ "$installed" = "$version" ] || fail "the installed program said '$installed'"
    echo "package: $(basename "$installer") $(du -k "$installer" | cut -f1) KB installs and starts"
fi
echo "1 passed, 0 failed"

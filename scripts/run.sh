#!/usr/bin/env bash
# Installs what is missing, builds and opens the window. Without a display
# the window is started on a virtual display (Xvfb) and a screenshot of it
# is written; its path is printed.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target wexlor wexlor_grab_screen
app=build/release/app/wexlor

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$app"
fi

display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$app_pid" "$xvfb" 2>/dev/null || true' EXIT
sleep 1
DISPLAY=$display "$app" &
app_pid=$!
sleep 2
shot=$PWD/build/wexlor-screenshot.png
DISPLAY=$display build/release/app/wexlor_grab_screen "$shot"
echo "No display here: Wexlor ran on the virtual display $display. Screenshot: $shot"

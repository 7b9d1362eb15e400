#!/usr/bin/env bash
# Runs a command on a desktop of its own, as users have it: a virtual
# display (Xvfb) managed by openbox, a private D-Bus session whose
# accessibility bus starts on demand, and Qt on X11 with its screen-reader
# bridge on. Used by the tests that need a window manager or a real AT-SPI
# client; everything it starts ends with it.
#
#   tests/desktop/run.sh COMMAND [ARGS...]
set -euo pipefail

if [ "${WEXLOR_DESKTOP:-}" != inside ]; then
    export WEXLOR_DESKTOP=inside
    exec dbus-run-session -- bash "$0" "$@"
fi

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# A display number of Xvfb's own choosing, so that runs side by side do not meet.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "desktop: Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(cat "$work/display")"

openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)
# A busy machine may take a while: up to a minute, then a clear failure.
managed=
for _ in $(seq 600); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && { managed=yes; break; }
    sleep 0.1
done
[ -n "$managed" ] || { echo "desktop: openbox did not start" >&2; cat "$work/openbox.log" >&2; exit 1; }

# The accessibility bus and its registry, started now rather than by the
# first program that asks, which would wait for them.
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null

export QT_QPA_PLATFORM=xcb
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
export WEXLOR_WM=openbox
unset QT_ACCESSIBILITY NO_AT_BRIDGE

status=0
"$@" || status=$?
exit "$status"

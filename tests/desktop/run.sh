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
stop_desktop() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    pids=()
}
cleanup() {
    stop_desktop
    rm -rf "$work"
}
trap cleanup EXIT

# Waits up to $1 tenths of a second for the command after it to succeed.
wait_for() {
    local tenths=$1
    shift
    for _ in $(seq "$tenths"); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

managed() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
alive() { kill -0 "$1" 2>/dev/null; }

# Xvfb, then openbox managing it. Says which step failed, with the logs.
start_desktop() {
    local n
    rm -f "$work/display"
    # A display number of Xvfb's own choosing, so that runs side by side do
    # not meet, written to fd 3 once it accepts clients. Without -noreset
    # the server starts over whenever its last client leaves (a probe, a
    # test between two others), and a client connecting meanwhile is
    # refused: openbox then fails to "open the display".
    Xvfb -displayfd 3 -noreset -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
    local xvfb=$!
    pids+=("$xvfb")
    if ! wait_for 300 test -s "$work/display" || ! alive "$xvfb"; then
        echo "desktop: Xvfb did not start" >&2
        cat "$work/xvfb.log" >&2
        return 1
    fi
    n=$(cat "$work/display")
    export DISPLAY=":$n"
    if ! wait_for 100 xdpyinfo -display ":$n" >/dev/null 2>&1; then
        echo "desktop: Xvfb on :$n started but its display does not open" >&2
        cat "$work/xvfb.log" >&2
        return 1
    fi
    openbox --sm-disable >"$work/openbox.log" 2>&1 &
    local wm=$!
    pids+=("$wm")
    # A busy machine may take a while: up to a minute, while openbox runs.
    for _ in $(seq 600); do
        managed && return 0
        alive "$wm" || break
        sleep 0.1
    done
    echo "desktop: openbox did not start on :$n" >&2
    cat "$work/openbox.log" "$work/xvfb.log" >&2
    return 1
}

started=
for attempt in 1 2 3; do
    start_desktop && { started=yes; break; }
    stop_desktop
    echo "desktop: attempt $attempt failed" >&2
done
[ -n "$started" ] || exit 1

# The accessibility bus and its registry, started now rather than by the
# first program that asks, which would wait for them.
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null

export QT_QPA_PLATFORM=xcb
export PYTHONDONTWRITEBYTECODE=1  # no __pycache__ left in the sources
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
export WEXLOR_WM=openbox
unset QT_ACCESSIBILITY NO_AT_BRIDGE

status=0
"$@" || status=$?
exit "$status"

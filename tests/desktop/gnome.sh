#!/usr/bin/env bash
# Debian 12's default desktop: GNOME's own compositor (mutter, headless, one virtual monitor,
# XWayland on), no tray, Qt's Wayland platform installed, the program started with the
# environment GNOME's autostart gives (XDG_SESSION_TYPE=wayland, WAYLAND_DISPLAY and DISPLAY).
# It must run through XWayland: the 08:00 bell is heard at a PulseAudio null sink, after it
# the window is minimised (no tray), and activated as GNOME's dash does it (_NET_ACTIVE_WINDOW
# from a pager) it comes back whole.
#   gnome.sh TAVIRIN SOUNDLIB
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

# mutter wants a world-writable /tmp/.X11-unix; the machine's may not be one. A mount
# namespace gives the test its own (root, or a user namespace where we are root).
if [ -z "${TAVIRIN_GNOME_NS:-}" ]; then
  export TAVIRIN_GNOME_NS=1
  userns=()
  [ "$(id -u)" -eq 0 ] || userns=(--user --map-root-user)
  exec unshare "${userns[@]}" --mount -- bash "$0" "$@"
fi
mount -t tmpfs -o mode=1777 tmpfs /tmp/.X11-unix ||
  { echo "FAILED: no /tmp/.X11-unix of the test's own" >&2; exit 1; }
for tool in mutter Xwayland; do
  command -v "$tool" >/dev/null || { echo "FAILED: $tool is not installed" >&2; exit 1; }
done
[ -n "$(find /usr/lib -path '*qt6/plugins/platforms/libqwayland-generic.so' -print -quit)" ] ||
  { echo "FAILED: Qt's Wayland platform (qt6-wayland) is not installed" >&2; exit 1; }

source "$here/../support/desktop.sh"
tavirin=$1 soundlib=$2
whole=737x411

desktop_start_gnome
unset QT_QPA_PLATFORM
desktop_sound
desktop_short_sounds "$soundlib"
parec -d bells.monitor --latency-msec=20 --file-format=wav "$DESKTOP_DIR/rec.wav" &
DESKTOP_PIDS+=($!)
desktop_clock "2026-12-09 07:59:50"
desktop_app "$tavirin" "$soundlib"
desktop_wait_log 'Tavirin started' 20
grep -q 'window system: xcb' "$DESKTOP_LOG" ||
  desktop_fail "not through XWayland: $(grep -m1 'window system' "$DESKTOP_LOG")"
desktop_close_selftest_notice
desktop_wait_window 20
desktop_wait_geometry "$whole IsViewable" 10

# The bell at 08:00, heard.
desktop_wait_log 'bell fired at "08:00:00"' 30
heard() {
  python3 - "$DESKTOP_DIR/rec.wav" <<'PY'
import sys, struct, math
data = open(sys.argv[1], "rb").read()[44:]
n = len(data) // 2
s = struct.unpack("<%dh" % n, data[: n * 2])
win = 882
sys.exit(0 if any(math.sqrt(sum(x * x for x in s[i:i + win]) / win) > 100
                  for i in range(0, max(0, n - win), win)) else 1)
PY
}
desktop_until 30 heard || desktop_fail "the bell was not heard at the sink"

# After it, minimised: no tray on GNOME without its extension.
desktop_wait_log 'no tray: the window is minimised' 30
iconic() { xprop -id "$DESKTOP_WIN" WM_STATE | grep -q Iconic; }
desktop_until 10 iconic || desktop_fail "mutter did not minimise the window: $(xprop -id "$DESKTOP_WIN" WM_STATE)"
# (mutter leaves a minimised window mapped: the window manager's WM_STATE is what tells the
# program it is off the screen, and the tick may sleep.)
desktop_wait_log 'the window left the screen' 10
desktop_shot gnome-minimised

# GNOME's dash activates it: _NET_ACTIVE_WINDOW, source a pager (xdotool sends that).
xdotool windowactivate "$DESKTOP_WIN" 2>/dev/null || true
desktop_until 10 eval '! iconic' || desktop_fail "the window stayed minimised"
desktop_wait_geometry "$whole IsViewable" 10
desktop_wait_log 'the desktop brought the minimised window back' 10
desktop_wait_count 'the window is on the screen' 2 10
sleep 0.5
desktop_wait_geometry "$whole IsViewable" 5
desktop_shot gnome-restored
desktop_app_running || desktop_fail "the program is gone"
echo "1 passed, 0 failed"

#!/usr/bin/env bash
# No window manager at all (an X server alone, or a window manager that does not carry a
# minimise out): after a bell the program asks for its window to be minimised, nothing does
# it, and the window stays on the screen. It must then go on as a shown window: its clock
# runs every second, never a stale time standing on the screen.
#   nowm.sh TAVIRIN SOUNDLIB
source "$(dirname "$0")/../support/desktop.sh"
tavirin=$1 soundlib=$2

desktop_start bare
desktop_sound
desktop_short_sounds "$soundlib"
desktop_clock "2026-12-09 10:30:00"
desktop_app "$tavirin" "$soundlib"
desktop_wait_log 'Tavirin started'
desktop_close_selftest_notice
desktop_wait_window
desktop_wait_geometry "737x411 IsViewable"

# Announce-now: a whole bell, then the hide, which here is a minimise nobody carries out.
desktop_click 344 382
desktop_wait_log 'no tray: the window is minimised' 20
sleep 1
[[ "$(desktop_geometry)" == *IsViewable ]] || desktop_fail "the window left the screen: $(desktop_geometry)"
! grep -q 'the window left the screen' "$DESKTOP_LOG" ||
  desktop_fail "the program took its window, still on the screen, for hidden"

# The clock label changes from second to second (the window's top left, where it stands).
clock() { import -window "$DESKTOP_WIN" -crop 737x60+0+0 png:- 2>/dev/null | md5sum; }
first=$(clock)
changes=0
for _ in 1 2 3 4 5 6; do
  sleep 1
  now=$(clock)
  [ "$now" = "$first" ] || changes=$((changes + 1))
  first=$now
done
echo "the window's top changed in $changes of 6 seconds"
[ "$changes" -ge 4 ] || { desktop_shot nowm-stale; desktop_fail "the clock stood still on the screen"; }
echo "1 passed, 0 failed"

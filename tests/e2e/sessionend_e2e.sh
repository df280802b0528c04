#!/usr/bin/env bash
# The session ends during a bell: SIGTERM to the real program (as a logout, a shutdown from
# the desktop or `systemctl poweroff` sends it) while the 08:00 bell plays into a PulseAudio
# null sink. The program must exit with status 0 within 2 s, and the journal's row for that
# bell must be complete: failed, the session's end as its reason, the sounds played so far
# kept, an end time; the end is journalled too. A second copy started afterwards finds no
# bell "interrupted" to close.
set -euo pipefail
tavirin=$1
soundlib=$2
source "$(dirname "$0")/../support/e2e.sh"

parec -d bells.monitor --latency-msec=20 --file-format=wav "$work/rec.wav" &
rec=$!
sleep 0.3

# libfaketime preloaded into the program itself (the faketime wrapper would take the signal).
LD_PRELOAD=$(dpkg-query -L libfaketime | grep -m1 '/libfaketime.so.1$') \
  FAKETIME="@2026-12-09 07:59:45" FAKETIME_DONT_FAKE_MONOTONIC=1 QT_QPA_PLATFORM=offscreen \
  "$tavirin" > "$work/app.log" 2>&1 &
app=$!

# The sounds begin after the 5-second warm-up: wait until something is heard, then a second.
heard() {
  python3 - "$work/rec.wav" <<'PY'
import sys, struct, math
data = open(sys.argv[1], "rb").read()[44:]
n = len(data) // 2
s = struct.unpack("<%dh" % n, data[: n * 2])
win = 441 * 2
sys.exit(0 if any(math.sqrt(sum(x * x for x in s[i:i + win]) / win) > 100
                  for i in range(0, max(0, n - win), win)) else 1)
PY
}
# (Bounded in time, not in tries: each try reads the recording so far.)
until heard; do
  kill -0 $app 2>/dev/null || { cat "$work/app.log"; echo "FAILED: the program ended by itself"; exit 1; }
  [ $SECONDS -lt 60 ] || { cat "$work/app.log"; echo "FAILED: no bell was heard"; exit 1; }
  sleep 0.1
done
sleep 1

start=$(date +%s%N)
kill -TERM $app
status=0
wait $app || status=$?
took=$(( ($(date +%s%N) - start) / 1000000 ))
kill $rec 2>/dev/null || true
echo "exit status $status after $took ms"
grep -E 'SIGTERM|session ends|the bell in progress is cut' "$work/app.log" || true
[ "$status" -eq 0 ] || { cat "$work/app.log"; echo "FAILED: exit status $status"; exit 1; }
[ "$took" -le 2000 ] || { cat "$work/app.log"; echo "FAILED: $took ms to exit"; exit 1; }

db=$HOME/.local/state/tavirin/journal.sqlite
python3 - "$db" <<'PY'
import sqlite3, sys
c = sqlite3.connect(sys.argv[1])
# (07:00 was missed before the program started: the first start writes it down as such.)
rows = c.execute("SELECT id, period, due, outcome, reason, ended FROM bells "
                 "WHERE due = '2026-12-09T08:00:00'").fetchall()
if len(rows) != 1:
    sys.exit("FAILED: %d rows for the 08:00 bell: %s" % (len(rows), rows))
bid, period, due, outcome, reason, ended = rows[0]
print("the bell:", rows[0])
if (outcome, reason) != ("failed", "session_ended") or not ended:
    sys.exit("FAILED: the bell's row is not complete with the session's end")
sounds = c.execute("SELECT seq, path, ok, ended FROM sounds WHERE bell_id = ? ORDER BY seq",
                   (bid,)).fetchall()
print("%d sounds kept: %s" % (len(sounds), [(s[0], s[1].rsplit("/", 1)[-1], s[2]) for s in sounds]))
# Everything heard stays on the record: those played to their end (ok), and the one the end
# came in the middle of (not ok); nothing after it.
if not sounds:
    sys.exit("FAILED: the sounds played before the end were not kept")
if [s[2] for s in sounds] != [1] * (len(sounds) - 1) + [0]:
    sys.exit("FAILED: the sounds' record is not the played ones then the cut one")
acts = [a[0] for a in c.execute("SELECT action FROM actions")]
if not any("ออกจากระบบ" in a for a in acts):
    sys.exit("FAILED: the end is not journalled: %s" % acts)
if c.execute("SELECT COUNT(*) FROM bells WHERE outcome IS NULL").fetchone()[0]:
    sys.exit("FAILED: a bell row left open")
PY
echo "1 passed, 0 failed"

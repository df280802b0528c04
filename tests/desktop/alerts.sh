#!/usr/bin/env bash
# Messages to the school's phones from the real program (Xvfb, openbox, the clock set with
# faketime), to a LINE stand-in on 127.0.0.1 (alerts_far_end.py, plain HTTP: the program takes
# TAVIRIN_LINE_API as given). There is no sound server, so every bell fails ("no sound
# device"), as it would at a school whose sound stopped working:
#   - the 08:00 bell fails: exactly one LINE message, naming the period, the time and why,
#     with the school's name first, and pushed as LINE expects it (checked by the stand-in);
#   - the 09:00 bell fails while LINE is down for more than three minutes of the program's
#     clock (first the far end is gone, then it answers 503): retried after 30 s (the
#     program's own timer), 60 s and 120 s, always with the same retry key, and delivered
#     once it is back;
#   - the 10:00 bell fails while LINE answers 503, and the program is killed (kill -9) with
#     the message in its outbox: after the restart the same message is delivered, once;
#   - the 11:00 bell's message reaches LINE but the program is killed before the answer
#     comes: after the restart it is sent again with the same retry key, LINE answers 409
#     and the program takes it as delivered (LINE shows it once);
#   - StartEmergency drill and AllClear over the session bus: two messages, the first naming
#     the drill;
#   - in the stand-in's record at the end: nothing LINE would refuse, no message delivered
#     twice, none about bells "not running" (no bell fell due while the program was down);
#     the token in no log.
# A program that does not start again after kill -9 (its instance lock left behind) is a
# fault: the test deletes the locks, goes on and fails at the end.
# The retry waits are timers of the program's event loop in real time, counted when an attempt
# fails; a clock set forward does not shorten the one running. After setting the clock past a
# retry's time the test calls ConfigureAlerts('{}') (nothing changes; as any save of the
# settings, it sends what is due): the waits are checked on the program's clock, the whole
# test stays within about a minute and a half.
#   alerts.sh TAVIRIN SOUNDLIB
#
# Everything runs in a network namespace holding only the loopback: the program must never
# reach the real LINE (nor check its clock on the internet). The X server's socket folder and
# its compiled keymaps are the test's own too: in a network namespace of its own the X server
# takes display :0 even while another test's X server has it, and the two would share one
# socket file and one compiled keymap, /var/lib/xkb/server-0.xkm.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

if [ -z "${TAVIRIN_ALERTS_NETNS:-}" ]; then
  export TAVIRIN_ALERTS_NETNS=1
  # Not root: the network namespace comes with a user namespace where we are root.
  userns=()
  [ "$(id -u)" -eq 0 ] || userns=(--user --map-root-user)
  exec unshare "${userns[@]}" --net --mount -- bash "$0" "$@"
fi
ip link set lo up || { echo "FAILED: no loopback in the test's network namespace" >&2; exit 1; }
mkdir -p /tmp/.X11-unix /var/lib/xkb
mount -t tmpfs -o mode=1777 tmpfs /tmp/.X11-unix && mount -t tmpfs tmpfs /var/lib/xkb ||
  { echo "FAILED: no X socket and keymap folders of the test's own" >&2; exit 1; }

source "$here/../support/desktop.sh"
tavirin=$1 soundlib=$2

school=โรงเรียนทดสอบ
token=tavirin-test-channel-access-token-$RANDOM$RANDOM
to=C$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
record=$DESKTOP_DIR/line.jsonl
down=$DESKTOP_DIR/line.down
hold=$DESKTOP_DIR/line.hold
farPid=
farPort=0

far_start() {
  rm -f "$DESKTOP_DIR/line.port"
  python3 "$here/alerts_far_end.py" --port "$farPort" --port-file "$DESKTOP_DIR/line.port" \
    --record "$record" --token "$token" --to "$to" --clock "$DESKTOP_DIR/clock" \
    --down "$down" --hold "$hold" 2>>"$DESKTOP_DIR/far-end.log" &
  farPid=$!
  DESKTOP_PIDS+=("$farPid")
  desktop_until 10 test -s "$DESKTOP_DIR/line.port" || desktop_fail "the LINE stand-in did not start"
  farPort=$(cat "$DESKTOP_DIR/line.port")
}
far_stop() {
  kill "$farPid"
  wait "$farPid" 2>/dev/null || true
}

bells() {
  gdbus call --session --timeout 5 --dest org.tavirin.Bells --object-path /org/tavirin/Bells \
    --method "org.tavirin.Bells1.$1" "${@:2}"
}
# A GVariant string literal: gdbus would read a JSON object as a dictionary.
gv() { python3 -c "import sys; s = sys.argv[1]; print(\"'\" + s.replace('\\\\', '\\\\\\\\').replace(\"'\", \"\\\\'\") + \"'\")" "$1"; }
state() { bells State | python3 -c "import ast, sys; print(ast.literal_eval(sys.stdin.read())[0])"; }
field() { python3 -c "import json, sys; d = json.load(sys.stdin); print($1)"; }
# The program's clock now, moved on by $1 seconds, as desktop_clock takes it.
# (faketime's file holds the program's offset from the machine's clock.)
clock_plus() { date -d "@$(($(date +%s) + $(cat "$DESKTOP_DIR/clock") + $1))" '+%F %T'; }
# Python over the record: `recs` is the list of its requests.
rec() { python3 -c "import json, sys
recs = [json.loads(l) for l in open('$record', encoding='utf-8')] if __import__('os').path.exists('$record') else []
$1" "${@:2}"; }
# How many requests whose text has $1 came with outcome $2 ("" any).
count() { rec 'print(sum(1 for r in recs if r["body"] and sys.argv[1] in r["body"]["messages"][0]["text"] and sys.argv[2] in ("", r["outcome"])))' "$1" "${2:-}"; }
count_is() { [ "$(count "$1" "$2")" = "$3" ]; }
# The bell message of the period due at $1 ("08:00").
bell_text() { echo "ช่วงที่ $(period_at "$1") เวลา $1 "; }
period_at() { state | field "[b['period'] for b in d['bells'] if b['due'] == '$1:00'][0]"; }
outcome_at() { state | field "[b['outcome'] + ' ' + b['reason'] for b in d['bells'] if b['due'] == '$1:00'][0]"; }
nudge() {
  local out
  out=$(bells ConfigureAlerts "$(gv '{}')") || desktop_fail "ConfigureAlerts {} got no answer"
  [ "$out" = "(true, '')" ] || desktop_fail "ConfigureAlerts {}: $out"
}
app_start() {
  desktop_app "$tavirin" "$soundlib"
  desktop_wait_log 'Tavirin started' 20
  desktop_wait_log 'offered on the session bus' 10
}
# Faults found on the way: the test goes on where it can and fails at the end.
faults=()
fault() {
  echo "FAULT: $*" >&2
  faults+=("$*")
}
# Started again after app_kill. A copy killed with -9 leaves its instance locks behind; one
# whose process is gone must not keep the next copy from starting.
app_restart() {
  # (The log of the copy before is kept by app_kill; an old line must not be taken for new.)
  : >"$DESKTOP_LOG"
  desktop_app "$tavirin" "$soundlib"
  desktop_until 20 grep -qE 'Tavirin started|already running' "$DESKTOP_LOG" ||
    desktop_fail "the program neither started nor refused to"
  if grep -q 'already running' "$DESKTOP_LOG"; then
    fault "after kill -9 the program does not start again: $(grep -m1 'another copy runs' "$DESKTOP_LOG")" \
      "while no copy runs (the dead copy's lock names pid $(head -n1 "$XDG_RUNTIME_DIR/tavirin.lock"), the new copy's own pid in its namespace)"
    # It waits for its message to be closed: ended, and the locks deleted (as whoever looks
    # after the PC would have to), to go on with the outbox.
    app_kill refused
    rm -f "$XDG_RUNTIME_DIR/tavirin.lock" "$XDG_CONFIG_HOME"/tavirin/tavirin-*.lock
    : >"$DESKTOP_LOG"
    desktop_app "$tavirin" "$soundlib"
  fi
  desktop_wait_log 'Tavirin started' 20
  desktop_wait_log 'offered on the session bus' 10
}
# kill -9, as a power cut would: the program's namespace ends with it.
app_kill() {
  local inner
  # The program itself: the child of unshare, PID 1 of the namespace.
  inner=$(pgrep -P "$DESKTOP_APP_PID")
  [ -n "$inner" ] || desktop_fail "no program under $DESKTOP_APP_PID"
  kill -9 "$inner" "$DESKTOP_APP_PID"
  wait "$DESKTOP_APP_PID" 2>/dev/null || true
  desktop_until 10 eval "! kill -0 $inner" || desktop_fail "the program outlived kill -9"
  desktop_until 10 eval '! desktop_bus_has org.tavirin.Bells' || desktop_fail "the program's bus name stayed"
  cp "$DESKTOP_LOG" "$DESKTOP_DIR/app.$1.log"
}
# Sets the program's clock to $1 and makes sure the program looks at it. Hidden (it hides after
# each bell) the program sleeps until shortly before its next bell, and a clock moved through
# faketime's file does not wake it; a window coming back on screen does (minimised first by
# the test when it is still on screen, so that it surely comes back).
clock_awake() {
  desktop_until 30 eval '[[ "$(desktop_geometry)" == *IsUnMapped || "$(desktop_geometry)" == "737x411 IsViewable" ]]' ||
    desktop_fail "the main window is $(desktop_geometry)"
  desktop_clock "$1"
  if [[ "$(desktop_geometry)" == *IsViewable ]]; then
    xdotool windowminimize "$DESKTOP_WIN"
    desktop_wait_hidden 10
  fi
  xdotool windowactivate "$DESKTOP_WIN"
  desktop_wait_geometry "737x411 IsViewable" 20
}
started=$SECONDS
step() { echo "$(printf '%3d' $((SECONDS - started))) s: $*"; }

desktop_start openbox
# No sound server: a socket nobody listens at (and none is started on demand).
export PULSE_SERVER=unix:$XDG_RUNTIME_DIR/no-sound-server
desktop_short_sounds "$soundlib"
desktop_clock "2026-12-09 07:59:50"
far_start
export TAVIRIN_LINE_API=http://127.0.0.1:$farPort
app_start
desktop_wait_log "TAVIRIN_LINE_API points the sender at http://127.0.0.1:$farPort" 1
desktop_close_selftest_notice
desktop_wait_window 20

# The call as the bus offers it.
gdbus introspect --session --dest org.tavirin.Bells --object-path /org/tavirin/Bells --xml |
  python3 -c 'import sys, xml.etree.ElementTree as E
m = E.fromstring(sys.stdin.read()).find("./interface[@name=\"org.tavirin.Bells1\"]/method[@name=\"ConfigureAlerts\"]")
args = [(a.get("name"), a.get("type"), a.get("direction")) for a in m] if m is not None else None
sys.exit(0 if args == [("json", "s", "in"), ("ok", "b", "out"), ("reason", "s", "out")] else "ConfigureAlerts: %s" % args)' ||
  desktop_fail "ConfigureAlerts is not (s json) -> (b ok, s reason) on org.tavirin.Bells1"

# Set up as a script would. The bell's journal must say why it failed.
json=$(python3 -c 'import json, sys; print(json.dumps({"school": sys.argv[1], "line": {"token": sys.argv[2], "to": sys.argv[3]}}, ensure_ascii=False))' "$school" "$token" "$to")
out=$(bells ConfigureAlerts "$(gv "$json")") || desktop_fail "ConfigureAlerts got no answer"
[ "$out" = "(true, '')" ] || desktop_fail "ConfigureAlerts: $out"
grep -q -- "$token" "$DESKTOP_LOG" && desktop_fail "the token is in the log"
step "set up; the 08:00 bell"

# 1. The 08:00 bell fails: one message.
failed_at() { [ "$(outcome_at "$1" | cut -d' ' -f1)" = failed ]; }
desktop_until 40 failed_at 08:00 || desktop_fail "the 08:00 bell did not fail: $(outcome_at 08:00)"
b08=$(bell_text 08:00)
desktop_until 15 count_is "$b08" delivered 1 || desktop_fail "no LINE message for the 08:00 bell: $(rec 'print(recs)')"
rec 'r = [r for r in recs if r["body"] and sys.argv[2] in r["body"]["messages"][0]["text"]][0]
t = r["body"]["messages"][0]["text"]
print(t)
s = sys.argv[1]
if not t.startswith(s + ": "): sys.exit("not the school name first")
if "ไม่มีอุปกรณ์เสียง" not in t: sys.exit("not the reason (no sound device)")
if r["problems"] or not r["token_ok"]: sys.exit("LINE would refuse it: %s" % r["problems"])' "$school" "$b08" ||
  desktop_fail "the 08:00 bell's message"
[ "$(outcome_at 08:00)" = "failed no_device" ] || desktop_fail "the 08:00 bell: $(outcome_at 08:00)"

# 2. The 09:00 bell while LINE is down: first gone altogether, then answering 503.
step "the 09:00 bell, LINE gone"
far_stop
touch "$down"
clock_awake "2026-12-09 08:59:55"
desktop_until 30 failed_at 09:00 || desktop_fail "the 09:00 bell did not fail: $(outcome_at 09:00)"
b09=$(bell_text 09:00)
desktop_wait_log 'did not take bell .*ไม่รับการเชื่อมต่อ.*again in 30 s' 15
far_start
step "LINE answers 503; the first retry on the program's own timer"
desktop_until 45 count_is "$b09" down 1 || desktop_fail "no retry after 30 s"
desktop_wait_log 'did not take bell .*503.*again in 60 s' 5
desktop_clock "$(clock_plus 61)"
nudge
desktop_until 10 count_is "$b09" down 2 || desktop_fail "no retry after 60 s"
desktop_wait_log 'did not take bell .*503.*again in 120 s' 5
rm -f "$down"
desktop_clock "$(clock_plus 121)"
nudge
desktop_until 10 count_is "$b09" delivered 1 || desktop_fail "the 09:00 bell's message was not delivered once LINE was back"
step "delivered"
rec 'ks = [r for r in recs if r["body"] and sys.argv[1] in r["body"]["messages"][0]["text"]]
import datetime
t = [datetime.datetime.fromisoformat(r["program"]) for r in ks]
print("09:00 bell, attempts at", " ".join(x.strftime("%H:%M:%S") for x in t), "(program clock)")
if len({r["key"] for r in ks}) != 1: sys.exit("the retries came with other retry keys")
if [r["outcome"] for r in ks] != ["down", "down", "delivered"]: sys.exit("not 503, 503, taken")
# (Sent before the clock was moved, a retry would show here as too early.)
for a, b, want in zip(t, t[1:], (60, 120)):
    if (b - a).total_seconds() < want: sys.exit("retried after %s, not %d s" % (b - a, want))
print("LINE down for at least %d s of the program clock" % (30 + (t[-1] - t[0]).total_seconds()))' "$b09" ||
  desktop_fail "the 09:00 bell's retries"

# 3. The 10:00 bell's message in the outbox, LINE answering 503, and the program killed.
step "the 10:00 bell, LINE 503"
touch "$down"
clock_awake "2026-12-09 09:59:55"
desktop_until 30 failed_at 10:00 || desktop_fail "the 10:00 bell did not fail: $(outcome_at 10:00)"
b10=$(bell_text 10:00)
desktop_until 15 count_is "$b10" down 1 || desktop_fail "the 10:00 bell's message never tried"
desktop_wait_log 'did not take bell .*503.*again in 30 s' 5
app_kill 1
rm -f "$down"
# Started again once its retry is due (the wait is the outbox's, kept across the restart).
desktop_clock "$(clock_plus 31)"
step "killed; started again"
app_restart
desktop_wait_log 'messages wait in the outbox from before' 5
desktop_until 15 count_is "$b10" delivered 1 || desktop_fail "the 10:00 bell's message was not delivered after the restart"
rec 'ks = {r["key"] for r in recs if r["body"] and sys.argv[1] in r["body"]["messages"][0]["text"]}
if len(ks) != 1: sys.exit("the restart made it a new message")' "$b10" || desktop_fail "the 10:00 bell's message"
desktop_close_selftest_notice
desktop_wait_window 20

# 4. The 11:00 bell's message taken by LINE, its answer lost with the program.
step "the 11:00 bell, LINE takes it but does not answer"
touch "$hold"
clock_awake "2026-12-09 10:59:55"
desktop_until 30 failed_at 11:00 || desktop_fail "the 11:00 bell did not fail: $(outcome_at 11:00)"
b11=$(bell_text 11:00)
desktop_until 15 count_is "$b11" held 1 || desktop_fail "the 11:00 bell's message never came"
app_kill 2
rm -f "$hold"
step "killed; started again"
app_restart
desktop_until 15 count_is "$b11" duplicate 1 || desktop_fail "the 11:00 bell's message was not sent again after the restart"
desktop_wait_log 'line took bell' 10
desktop_close_selftest_notice
desktop_wait_window 20

# 5. A drill and its all clear.
step "StartEmergency drill"
out=$(bells StartEmergency drill) || desktop_fail "StartEmergency got no answer"
[ "$out" = "(true, '')" ] || desktop_fail "StartEmergency: $out"
drill=$(state | field 'd["emergency"]["name"]')
since=$(state | field 'd["emergency"]["since"][11:16]')
desktop_until 15 count_is "เหตุฉุกเฉิน: $drill" delivered 1 || desktop_fail "no message for the drill"
count_is "เหตุฉุกเฉิน: $drill เริ่มเมื่อ $since น. จากสคริปต์" delivered 1 ||
  desktop_fail "the drill's message does not say when and from where: $(rec 'print([r["body"] for r in recs][-1])')"
out=$(bells AllClear) || desktop_fail "AllClear got no answer"
[ "$out" = "(true, '')" ] || desktop_fail "AllClear: $out"
desktop_until 20 count_is "สิ้นสุดเหตุฉุกเฉินแล้ว" delivered 1 || desktop_fail "no message for the all clear"
step "all clear told"

# 6. The record as a whole.
rec 'print("%d requests:" % len(recs))
for r in recs:
    t = r["body"]["messages"][0]["text"] if r["body"] else ""
    print("  %s %-9s %s %s" % (r["program"][11:19], r["outcome"], r["key"][:8], t[len(sys.argv[1]) + 2:][:90]))' "$school"
rec 'import collections
bad = [r for r in recs if r["outcome"] == "bad"]
if bad: sys.exit("LINE would have refused: %s" % bad)
took = [r for r in recs if r["outcome"] in ("delivered", "held")]
for what, n in collections.Counter(r["key"] for r in took).items():
    if n > 1: sys.exit("retry key %s accepted %d times" % (what, n))
texts = collections.Counter(r["body"]["messages"][0]["text"] for r in took)
for t, n in texts.items():
    # (Each start-up self-test that finds the problems tells them: one per start.)
    if n > 1 and "การตรวจเครื่องพบปัญหา" not in t: sys.exit("delivered %d times: %s" % (n, t))
dups = [r for r in recs if r["outcome"] == "duplicate"]
if len(dups) != 1 or sys.argv[1] not in dups[0]["body"]["messages"][0]["text"]:
    sys.exit("sent again after LINE had taken it: %s" % [d["body"] for d in dups])
bells = [t for t in texts if "ออดช่วงที่" in t]
if len(bells) != 4: sys.exit("%d bell messages, not 4: %s" % (len(bells), bells))
first = [r for r in recs if r["body"] and sys.argv[2] in r["body"]["messages"][0]["text"]]
if len(first) != 1: sys.exit("the 08:00 bell was pushed %d times" % len(first))
'  "$b11" "$b08" || desktop_fail "the stand-in's record"
# The two restarts came within seconds, with no bell due while the program was down: nothing
# to tell as "not running". (Period 1's 07:00 was missed before the program first started, and
# the journal said so then, when no alerts were set up.)
notRunning=$(rec 'print(" | ".join(r["body"]["messages"][0]["text"] for r in recs if r["outcome"] in ("delivered", "held") and "เพราะโปรแกรมไม่ได้เปิด" in r["body"]["messages"][0]["text"]))')
[ -z "$notRunning" ] ||
  fault "a restart tells a bell the program had looked at long before, as not running: $notRunning"
desktop_app_running || desktop_fail "the program is gone"
! grep -l -- "$token" "$DESKTOP_DIR"/*.log || desktop_fail "the token is in a log"
! grep -q Traceback "$DESKTOP_DIR/far-end.log" || desktop_fail "the stand-in broke: $(cat "$DESKTOP_DIR/far-end.log")"
step "done"
[ ${#faults[@]} -eq 0 ] || desktop_fail "${#faults[@]} fault(s): $(printf '%s; ' "${faults[@]}")"
echo "1 passed, 0 failed"

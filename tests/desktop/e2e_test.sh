#!/usr/bin/env bash
# e2e_test.sh BUILD_DIR: the real program on a desktop of its own. Under Xvfb with openbox, a
# private session bus and a PulseAudio server whose only sink is a null sink, a generated library
# is imported with tessidex; the program starts in DataBase mode and playerctl (a real media
# player client) plays, skips, goes back and stops it and reads what it plays. The null sink's
# recording must show the tunes heard one after another, each tune a tone of its own pitch. Then
# the window is closed through the window manager and the settings file and the catalogue's play
# counts are checked. Also measured: an MPRIS Next to the first sound of the next tune, and the
# program's wake-ups while stopped (E2E_IDLE_SECONDS, default 10).
# Exit 77 (skipped) only when no X server can be started here.
set -euo pipefail
build=$(cd "$1" && pwd)
idle_seconds=${E2E_IDLE_SECONDS:-10}
fail() { echo "FAIL: $*" >&2; exit 1; }
skip() { echo "SKIP: $*"; exit 77; }

if [ -z "${E2E_INNER:-}" ]; then
  for tool in Xvfb openbox dbus-run-session pulseaudio parec pactl playerctl sox lame id3v2; do
    command -v "$tool" >/dev/null || fail "$tool is missing (scripts/setup installs it)"
  done
  work=$(mktemp -d /tmp/vantro-desktop-e2e.XXXXXX)
  trap 'rm -rf "$work"' EXIT
  export E2E_INNER=1 E2E_WORK=$work
  # One session bus for this run alone; it ends with the inner script.
  set +e
  dbus-run-session -- bash "$0" "$build"
  rc=$?
  set -e
  if [ $rc -ne 0 ] && [ $rc -ne 77 ]; then
    for log in vantro xvfb pulse follow; do
      [ -s "$work/$log.log" ] && { echo "--- $log.log" >&2; tail -n 40 "$work/$log.log" >&2; }
    done
  fi
  exit $rc
fi

work=$E2E_WORK
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap cleanup EXIT

# --- A display with a window manager.
display_no=$((100 + $$ % 400))
while [ -e "/tmp/.X${display_no}-lock" ] || [ -e "/tmp/.X11-unix/X${display_no}" ]; do
  display_no=$((display_no + 1))
done
export DISPLAY=:$display_no
unset WAYLAND_DISPLAY QT_QPA_PLATFORM
Xvfb "$DISPLAY" -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -S "/tmp/.X11-unix/X${display_no}" ] && break; sleep 0.05; done
[ -S "/tmp/.X11-unix/X${display_no}" ] || skip "Xvfb could not start here: $(tail -n 3 "$work/xvfb.log")"
openbox >/dev/null 2>&1 &
pids+=($!)

# --- A sound server with one null sink, recorded from its monitor.
export XDG_RUNTIME_DIR=$work/run PULSE_RUNTIME_PATH=$work/run/pulse
mkdir -p "$PULSE_RUNTIME_PATH"
chmod 700 "$work/run"
pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --disallow-exit \
  --load="module-null-sink sink_name=e2e rate=44100 channels=1" \
  --load="module-native-protocol-unix socket=$work/run/pulse/native auth-anonymous=1" \
  >"$work/pulse.log" 2>&1 &
pids+=($!)
export PULSE_SERVER=unix:$work/run/pulse/native PULSE_SINK=e2e
for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.05; done
pactl info >/dev/null 2>&1 || fail "the sound server did not start"
pactl set-default-sink e2e

# --- A library: each tune a steady tone of its own pitch, twelve seconds long, tagged.
mkdir -p "$work/prog" "$work/tunes"
tunes=("Morning Light|330" "Copper Roads|440" "Paper Lanterns|550" "Northbound|660"
       "Glass Orchard|770" "Slow River|880")
for t in "${tunes[@]}"; do
  IFS='|' read -r title freq <<<"$t"
  f="$work/tunes/$title.mp3"
  sox -q -n -r 44100 -c 1 -t wav - synth 12 sine "$freq" vol 0.5 2>/dev/null |
    lame --quiet -b 128 - "$f"
  id3v2 -t "$title" -a "Test Artist" -A "Test Album" "$f"
done
# A short tone of another pitch, played into the sink at a known moment before the program
# starts: it ties the recording's clock to the wall clock.
sox -q -n -r 44100 -c 1 "$work/marker.wav" synth 0.3 sine 1500 vol 0.5
catalogue=$work/Vantro.tdx
"$build/tools/tessidex" import "$catalogue" "$work/tunes" >"$work/import.log" ||
  fail "tessidex import: $(cat "$work/import.log")"

# The program runs from a folder of its own (a copy: the program finds its folder through
# /proc/self/exe), with settings that play the catalogue: every look picks a tune (target 1),
# no tray, no maximised window, the history on so that tunes do not repeat at once.
cp "$build/app/vantro" "$work/prog/vantro"
python3 - "$work/prog/dVantro.dat" "$catalogue" <<'EOF'
import struct, sys
path, source = sys.argv[1], sys.argv[2].encode()
rec = bytearray(5000)
def word(off, v): struct.pack_into('<I', rec, off, v)
def text(off, s, size): rec[off:off + size] = s[:size - 1].ljust(size, b'\0')
word(0, 0)        # CoverArt
word(4, 2)        # SourceMode: DataBase
word(8, 3)        # PrepareCount
word(16, 0)       # FullMode
word(28, 0)       # TrayMode
text(32, source, 600)
word(640, 1)      # SavePos
word(644, 40); word(648, 40)
word(668, 1)
for i in range(8): word(672 + 4 * i, 1)
for i, w in enumerate((150, 150, 250, 60, 30)): word(732 + 4 * i, w)
for i in range(10): text(764 + 50 * i, b'User %d' % (i + 1), 50)
for i in range(10): word(2314 + 4 * i, 1 << i)
word(2354, 1)     # TargetValue
word(2358, 32)    # ImportValue
word(2362, 1)     # HistoryOn
word(2366, 1)     # DirToId
open(path, 'wb').write(b'VANT1010' + rec)
EOF

# The recording starts before the program, so that every sound it makes is in it.
parec --latency-msec=10 -d e2e.monitor --format=s16le --rate=44100 --channels=1 --raw \
  >"$work/sink.raw" 2>"$work/parec.log" &
rec_pid=$!
pids+=($rec_pid)
rec_start=$(date +%s.%N)
# parec takes a moment before it records; the marker must fall well inside the recording.
for _ in $(seq 100); do [ -s "$work/sink.raw" ] && break; sleep 0.02; done
sleep 0.5
mark_at=$(date +%s.%N)
paplay -d e2e "$work/marker.wav"
sleep 0.3

(cd "$work" && exec env QT_MEDIA_BACKEND=gstreamer "$work/prog/vantro") >"$work/vantro.log" 2>&1 &
vantro_pid=$!
pids+=($vantro_pid)

now() { date +%s.%N; }
wait_for() {  # wait_for SECONDS COMMAND...: until the command succeeds
  local limit=$1
  shift
  local end=$(( $(date +%s) + limit ))
  until "$@"; do
    [ "$(date +%s)" -lt "$end" ] || return 1
    kill -0 "$vantro_pid" 2>/dev/null || fail "the program ended: $(tail -n 20 "$work/vantro.log")"
    sleep 0.05
  done
}
pc() { playerctl -p vantro "$@" 2>/dev/null; }
status_is() { [ "$(pc status)" = "$1" ]; }
trackid() { pc metadata --format '{{mpris:trackid}}' | tr -d "'"; }
title() { pc metadata --format '{{xesam:title}}' || true; }
has_title() { [ -n "$(title)" ]; }
can_go_previous() {
  dbus-send --session --print-reply --dest=org.mpris.MediaPlayer2.vantro /org/mpris/MediaPlayer2 \
    org.freedesktop.DBus.Properties.Get string:org.mpris.MediaPlayer2.Player string:CanGoPrevious \
    2>/dev/null | grep -q 'boolean true'
}
title_is_not() { local t; t=$(title); [ -n "$t" ] && [ "$t" != "$1" ]; }

wait_for 20 status_is Stopped || fail "the program did not appear on the bus as vantro"
[ "$(trackid)" = /org/mpris/MediaPlayer2/TrackList/NoTrack ] ||
  fail "a stopped program shows a tune"
# Every tune change reaches playerctl by PropertiesChanged: --follow prints only what it is told.
playerctl -p vantro --follow metadata xesam:title >"$work/follow.log" 2>&1 &
pids+=($!)
sleep 0.5

events=()  # "time what" lines for the report
pc play
wait_for 10 status_is Playing || fail "play: status $(pc status)"
wait_for 20 has_title || fail "play: no tune started"
first=$(title)
events+=("$(now) first $first")
sleep 1.5

next_at=$(now)
pc next
wait_for 5 title_is_not "$first" || fail "next: still $(title)"
second=$(title)
events+=("$next_at next $second")
sleep 1.5

# Back plays nothing while no tune is prepared: Next took the only one, and the stages post the
# next a few ticks later. The program says when Previous would change the tune.
wait_for 10 can_go_previous || fail "previous: never offered while $second played"
[ "$(title)" = "$second" ] || fail "$second ended before Previous was offered"
pc previous
wait_for 5 title_is_not "$second" || fail "previous: still $(title)"
[ "$(title)" = "$first" ] || fail "previous played $(title), not $first"
events+=("$(now) previous $first")
sleep 1.5

pc stop
wait_for 5 status_is Stopped || fail "stop: status $(pc status)"
[ "$(trackid)" = /org/mpris/MediaPlayer2/TrackList/NoTrack ] ||
  fail "stop: a tune is still shown"
stop_at=$(now)
events+=("$stop_at stop -")

# Wake-ups while stopped: context switches of each thread of the program over the interval
# (threads that end or start meanwhile count only while they live on both sides).
switches() {
  local t v n
  for t in /proc/"$vantro_pid"/task/*; do
    v=$(awk '/^voluntary_ctxt_switches/ {print $2}' "$t/status" 2>/dev/null) || continue
    n=$(awk '/^nonvoluntary_ctxt_switches/ {print $2}' "$t/status" 2>/dev/null) || continue
    [ -n "$v" ] && [ -n "$n" ] && echo "${t##*/} $((v + n))"
  done
}
sleep 1
switches >"$work/switches0"
sleep "$idle_seconds"
switches >"$work/switches1"
read -r main0 main1 total < <(awk -v ui="$vantro_pid" '
  NR == FNR { before[$1] = $2; next }
  ($1 in before) { d = $2 - before[$1]; all += d; if ($1 == ui) { m0 = before[$1]; m1 = $2 } }
  END { print m0 + 0, m1 + 0, all + 0 }' "$work/switches0" "$work/switches1")
echo "idle over ${idle_seconds}s while stopped: user-interface thread $((main1 - main0)) wake-ups," \
  "all threads $total"
# The user-interface thread has nothing to do while stopped: no timer runs faster than a second.
[ $(( (main1 - main0) )) -le $(( 2 * idle_seconds + 5 )) ] ||
  fail "the user-interface thread woke $((main1 - main0)) times in ${idle_seconds}s while stopped"

pc play-pause
wait_for 10 status_is Playing || fail "play-pause did not start play"
wait_for 20 has_title || fail "play-pause: no tune started"
events+=("$(now) play-pause $(title)")
sleep 1.5
held_title=$(title)
pc play-pause
wait_for 5 status_is Paused || fail "play-pause did not pause: $(pc status)"

# Pause holds the tune where it stands; play goes on from there, the same tune.
pc pause
sleep 0.3
paused_at=$(pc position)
sleep 1.5
still_at=$(pc position)
status_is Paused || fail "pause: status $(pc status)"
python3 -c "import sys; a, b = map(float, sys.argv[1:]); sys.exit(abs(a - b) > 0.1)" \
  "$paused_at" "$still_at" || fail "the position moved while paused: $paused_at -> $still_at"
play_at=$(now)
pc play
wait_for 5 status_is Playing || fail "play after pause: status $(pc status)"
resumed_at=$(pc position)
resumed_read=$(now)
[ "$(title)" = "$held_title" ] || fail "play after pause played $(title), not $held_title"
python3 - "$paused_at" "$resumed_at" "$play_at" "$resumed_read" <<'EOF' || fail "resume"
import sys
paused, resumed, play_at, read_at = map(float, sys.argv[1:])
# Where it went on from: the position read, less the time since play was asked for (at most).
went_on_from = resumed - (read_at - play_at)
print('paused at %.3fs, went on from %.3fs..%.3fs' % (paused, went_on_from, resumed))
if not (went_on_from - 0.1 <= paused <= resumed + 0.1):
    sys.exit('the tune did not go on within 100 ms of where it paused')
EOF
events+=("$(now) resume $held_title")
sleep 0.5
p1=$(pc position)
sleep 1
p2=$(pc position)
python3 -c "import sys; a, b = map(float, sys.argv[1:]); sys.exit(not (0.7 < b - a < 1.3))" \
  "$p1" "$p2" || fail "position does not follow the tune: $p1 -> $p2"

# The volume, read and written; kept for the next run.
pc volume 0.5
volume_is_half() { [ "$(pc volume)" = 0.500000 ]; }
wait_for 5 volume_is_half || fail "volume 0.5: reads $(pc volume)"

pc stop
wait_for 5 status_is Stopped || fail "stop after the volume: status $(pc status)"

# Close the window as the user would, through the window manager.
if ! wmctrl -c Vantro 2>/dev/null; then
  dbus-send --session --type=method_call --dest=org.mpris.MediaPlayer2.vantro \
    /org/mpris/MediaPlayer2 org.mpris.MediaPlayer2.Quit
fi
end=$(( $(date +%s) + 10 ))
while kill -0 "$vantro_pid" 2>/dev/null && [ "$(date +%s)" -lt "$end" ]; do sleep 0.1; done
if kill -0 "$vantro_pid" 2>/dev/null; then fail "the program did not end when its window was closed"; fi
kill "$rec_pid" 2>/dev/null || true
wait "$rec_pid" 2>/dev/null || true

grep -q "$first" "$work/follow.log" && grep -q "$second" "$work/follow.log" ||
  fail "PropertiesChanged did not carry the tune changes: $(cat "$work/follow.log")"

# --- What the null sink heard: the pitch of every 50 ms, joined into runs.
printf '%s\n' "${events[@]}" >"$work/events.txt"
python3 - "$work/sink.raw" "$rec_start" "$mark_at" "$next_at" "$second" "$work/events.txt" \
  "${tunes[@]}" <<'EOF' || fail "the recording"
import array, sys
raw, start, mark_at, next_at = sys.argv[1], float(sys.argv[2]), float(sys.argv[3]), float(sys.argv[4])
second, events_file = sys.argv[5], sys.argv[6]
pitch = {'marker': 1500}
for t in sys.argv[7:]:
    title, freq = t.split('|')
    pitch[title] = int(freq)
samples = array.array('h')
with open(raw, 'rb') as f:
    data = f.read()
samples.frombytes(data[: len(data) // 2 * 2])
rate, block = 44100, 2205  # 50 ms
def tone(chunk):
    loud = max(abs(min(chunk)), abs(max(chunk)))
    if loud < 1000:
        return 0
    crossings = sum(1 for a, b in zip(chunk, chunk[1:]) if (a < 0) != (b < 0))
    f = crossings * rate / 2 / len(chunk)
    return min(pitch.values(), key=lambda p: abs(p - f)) if min(abs(p - f) for p in pitch.values()) < 40 else -1
runs = []  # [pitch, first block, last block]
for i in range(0, len(samples) - block, block):
    p = tone(samples[i:i + block])
    if runs and runs[-1][0] == p:
        runs[-1][2] = i // block
    else:
        runs.append([p, i // block, i // block])
heard = [r for r in runs if r[0] > 0 and r[2] - r[1] >= 4]  # 250 ms or more of one tone
order = [r[0] for r in heard]
names = {v: k for k, v in pitch.items()}
print('heard, in order:', ', '.join('%s %.1fs-%.1fs' % (names[r[0]], r[1] * 0.05, (r[2] + 1) * 0.05) for r in heard))
heard = [r for r in heard if r[0] != pitch['marker']]
order = [r[0] for r in heard]
played = []
for line in open(events_file):
    at, what, title = line.rstrip('\n').split(' ', 2)
    if title != '-':
        played.append(pitch[title])
# Each tune the player reported starting must be heard, in that order.
pos = 0
for p in played:
    while pos < len(order) and order[pos] != p:
        pos += 1
    if pos == len(order):
        sys.exit('tune %s reported but not heard in order; heard %s' % (names[p], [names[o] for o in order]))
distinct = len({o for o in order})
if distinct < 2:
    sys.exit('only %d distinct tune(s) heard' % distinct)
# Next to the first sound of the next tune, on the recording's clock tied to the wall clock by
# the marker (whose own start-up delay makes the figure, if anything, a little short).
marker = next((r for r in runs if r[0] == pitch['marker']), None)
if marker is None or marker[1] == 0:
    sys.exit('the marker was not heard whole')
offset = marker[1] * 0.05 - (mark_at - start)   # recording time minus wall time since start
t_next = (next_at - start) + offset
new = next((r for r in runs if r[0] == pitch[second] and (r[2] + 1) * 0.05 > t_next), None)
if new is None:
    sys.exit('the tune after Next was not heard')
print('MPRIS Next -> first sound of the next tune: %.0f ms (50 ms blocks)' % ((new[1] * 0.05 - t_next) * 1000))
EOF

# --- What the program wrote: its settings beside it, the play counts in the catalogue.
settings=$work/prog/dVantro.dat
[ "$(stat -c %s "$settings")" = 5008 ] || fail "settings size"
grep -qx 'volume=0.5' "$work/prog/vantro.ini" ||
  fail "the volume was not kept: $(cat "$work/prog/vantro.ini" 2>&1)"
python3 - "$settings" "$catalogue" <<'EOF' || fail "settings content"
import struct, sys
d = open(sys.argv[1], 'rb').read()
assert d[:8] == b'VANT1010', d[:8]
rec = d[8:]
assert struct.unpack_from('<I', rec, 4)[0] == 2, 'SourceMode'
assert rec[32:632].split(b'\0')[0] == sys.argv[2].encode(), 'SourcePath'
assert struct.unpack_from('<I', rec, 2354)[0] == 1, 'TargetValue'
EOF
"$build/tools/tessidex" list "$catalogue" >"$work/list.txt"
python3 - "$work/list.txt" "$first" "$second" <<'EOF' || fail "play counts: $(cat "$work/list.txt")"
import sys
counts = {}
for line in open(sys.argv[1]):
    cells = line.rstrip('\n').split('\t')
    if len(cells) >= 6 and cells[2]:
        counts[cells[2]] = int(cells[5])
for title in sys.argv[2:]:
    assert counts.get(title, 0) >= 1, '%s has play count %s' % (title, counts.get(title))
print('play counts:', ', '.join('%s %d' % kv for kv in sorted(counts.items())))
EOF
echo "end-to-end ok"

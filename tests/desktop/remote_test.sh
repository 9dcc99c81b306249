#!/usr/bin/env bash
# remote_test.sh BUILD_DIR: the command-line options that tell the running program what to do.
# Without a running program each one ends with 1 and one line on stderr. Then, under Xvfb with a
# private session bus and a null sound sink, the program plays a generated catalogue and a
# second `vantro` process sends --skip (the next tune must start within 300 ms), --rate 7 (the
# record's user-1 rating value must be rating 7's once the program has ended), --back and
# --play-stop. Exit 77 (skipped) only when no X server can be started here.
set -euo pipefail
build=$(cd "$1" && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }
skip() { echo "SKIP: $*"; exit 77; }

if [ -z "${E2E_INNER:-}" ]; then
  for tool in Xvfb dbus-run-session pulseaudio pactl playerctl sox lame id3v2 python3; do
    command -v "$tool" >/dev/null || fail "$tool is missing (scripts/setup installs it)"
  done
  work=$(mktemp -d /tmp/vantro-remote.XXXXXX)
  trap 'rm -rf "$work"' EXIT
  export E2E_INNER=1 E2E_WORK=$work
  set +e
  dbus-run-session -- bash "$0" "$build"
  rc=$?
  set -e
  if [ $rc -ne 0 ] && [ $rc -ne 77 ]; then
    for log in vantro xvfb pulse; do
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
vantro=$build/app/vantro

# --- No program on the bus: exit 1 and one line, for every option.
for args in "--rate 7" "--skip" "--play-stop" "--back"; do
  set +e
  # shellcheck disable=SC2086
  "$vantro" $args >"$work/out" 2>"$work/err"
  rc=$?
  set -e
  [ $rc -eq 1 ] || fail "$args with no program: exit $rc"
  [ "$(wc -l <"$work/err")" -eq 1 ] || fail "$args with no program said: $(cat "$work/err")"
  [ ! -s "$work/out" ] || fail "$args printed: $(cat "$work/out")"
done
for bad in 11 -1 x 7.5 ""; do
  set +e
  "$vantro" --rate "$bad" 2>"$work/err"
  rc=$?
  set -e
  [ $rc -eq 2 ] || fail "--rate '$bad': exit $rc"
done

# --- A display, a sound server with a null sink.
display_no=$((100 + $$ % 400))
while [ -e "/tmp/.X${display_no}-lock" ] || [ -e "/tmp/.X11-unix/X${display_no}" ]; do
  display_no=$((display_no + 1))
done
export DISPLAY=:$display_no
unset WAYLAND_DISPLAY QT_QPA_PLATFORM
Xvfb "$DISPLAY" -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -S "/tmp/.X11-unix/X${display_no}" ] && break; sleep 0.05; done
[ -S "/tmp/.X11-unix/X${display_no}" ] || skip "Xvfb could not start here"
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

# --- A catalogue of long tones, and settings that play it.
mkdir -p "$work/prog" "$work/tunes"
for t in "Morning Light|330" "Copper Roads|440" "Paper Lanterns|550" "Northbound|660"; do
  IFS='|' read -r title freq <<<"$t"
  f="$work/tunes/$title.mp3"
  sox -q -n -r 44100 -c 1 -t wav - synth 30 sine "$freq" vol 0.5 2>/dev/null |
    lame --quiet -b 64 - "$f"
  id3v2 -t "$title" -a "Test Artist" -A "Test Album" "$f"
done
catalogue=$work/Vantro.tdx
"$build/tools/tessidex" import "$catalogue" "$work/tunes" >/dev/null
cp "$vantro" "$work/prog/vantro"
python3 - "$work/prog/dVantro.dat" "$catalogue" <<'PY'
import struct, sys
path, source = sys.argv[1], sys.argv[2].encode()
rec = bytearray(5000)
def word(off, v): struct.pack_into('<I', rec, off, v)
def text(off, s, size): rec[off:off + size] = s[:size - 1].ljust(size, b'\0')
word(4, 2)        # SourceMode: DataBase
word(8, 3)        # PrepareCount
text(32, source, 600)
word(644, 40); word(648, 40)
word(668, 1)
for i in range(8): word(672 + 4 * i, 1)
for i, w in enumerate((150, 150, 250, 60, 30)): word(732 + 4 * i, w)
for i in range(10): text(764 + 50 * i, b'User %d' % (i + 1), 50)
for i in range(10): word(2314 + 4 * i, 1 << i)   # rating n is worth 2^(n-1)
word(2354, 1)     # TargetValue
word(2358, 32)    # ImportValue
word(2362, 1)     # HistoryOn
open(path, 'wb').write(b'VANT1010' + rec)
PY
# The null sink is recorded from before the program starts; a short tone of its own pitch played
# at a known moment ties the recording's clock to the wall clock.
sox -q -n -r 44100 -c 1 "$work/marker.wav" synth 0.3 sine 1500 vol 0.5
parec --latency-msec=10 -d e2e.monitor --format=s16le --rate=44100 --channels=1 --raw \
  >"$work/sink.raw" 2>/dev/null &
rec_pid=$!
pids+=($rec_pid)
rec_start=$(date +%s.%N)
for _ in $(seq 100); do [ -s "$work/sink.raw" ] && break; sleep 0.02; done
sleep 0.5
mark_at=$(date +%s.%N)
paplay -d e2e "$work/marker.wav"
sleep 0.3
(cd "$work" && exec env QT_MEDIA_BACKEND=gstreamer "$work/prog/vantro") >"$work/vantro.log" 2>&1 &
vantro_pid=$!
pids+=($vantro_pid)

wait_for() {
  local limit=$1
  shift
  local end=$(( $(date +%s) + limit ))
  until "$@"; do
    [ "$(date +%s)" -lt "$end" ] || return 1
    kill -0 "$vantro_pid" 2>/dev/null || fail "the program ended: $(tail -n 20 "$work/vantro.log")"
    sleep 0.02
  done
}
pc() { playerctl -p vantro "$@" 2>/dev/null; }
status_is() { [ "$(pc status)" = "$1" ]; }
title() { pc metadata --format '{{xesam:title}}' || true; }
has_title() { [ -n "$(title)" ]; }
title_is_not() { local t; t=$(title); [ -n "$t" ] && [ "$t" != "$1" ]; }

wait_for 20 status_is Stopped || fail "the program did not appear on the bus"
"$vantro" --play-stop || fail "--play-stop was refused"
wait_for 10 status_is Playing || fail "--play-stop did not start play"
wait_for 20 has_title || fail "no tune started"
first=$(title)
# The stages prepare the next tunes within a few ticks of the start.
sleep 1.5

skip_at=$(date +%s.%N)
"$vantro" --skip || fail "--skip was refused"
wait_for 5 title_is_not "$first" || fail "--skip: still $first"
rated=$(title)
sleep 1

"$vantro" --rate 7 || fail "--rate 7 was refused"
# The rating is stored by the deferred action a second later, as the pad's is.
sleep 2.5
[ "$(title)" = "$rated" ] || fail "$rated ended before its rating was stored"

"$vantro" --back || fail "--back was refused"
"$vantro" --play-stop || fail "--play-stop was refused"
wait_for 5 status_is Stopped || fail "--play-stop did not stop play"
set +e
"$vantro" --rate 3 2>"$work/err"
rc=$?
set -e
[ $rc -eq 1 ] && [ "$(wc -l <"$work/err")" -eq 1 ] || fail "--rate while stopped: exit $rc, $(cat "$work/err")"

dbus-send --session --type=method_call --dest=org.mpris.MediaPlayer2.vantro \
  /org/mpris/MediaPlayer2 org.mpris.MediaPlayer2.Quit
end=$(( $(date +%s) + 10 ))
while kill -0 "$vantro_pid" 2>/dev/null && [ "$(date +%s)" -lt "$end" ]; do sleep 0.1; done
kill -0 "$vantro_pid" 2>/dev/null && fail "the program did not end"

# Rating 7 is worth 64 with these settings; every other tune keeps the import value 32.
list=$("$build/tools/tessidex" list "$catalogue")
echo "$list" | awk -F'\t' -v t="$rated" '$3 == t { print $8 }' | grep -qx 64 ||
  fail "$rated was not rated 7: $list"
[ "$(echo "$list" | awk -F'\t' '$2 != "" && $8 != 32' | wc -l)" -eq 1 ] || fail "other tunes changed: $list"
kill "$rec_pid" 2>/dev/null || true
wait "$rec_pid" 2>/dev/null || true

# --skip to the first sound of the next tune, on the recording's clock.
python3 - "$work/sink.raw" "$rec_start" "$mark_at" "$skip_at" "$first" "$rated" <<'PY' ||
import array, sys
raw, start, mark_at, skip_at = sys.argv[1], float(sys.argv[2]), float(sys.argv[3]), float(sys.argv[4])
pitch = {'marker': 1500, 'Morning Light': 330, 'Copper Roads': 440, 'Paper Lanterns': 550,
         'Northbound': 660}
old, new = pitch[sys.argv[5]], pitch[sys.argv[6]]
samples = array.array('h')
data = open(raw, 'rb').read()
samples.frombytes(data[: len(data) // 2 * 2])
rate, block = 44100, 2205  # 50 ms
def tone(chunk):
    if max(abs(min(chunk)), abs(max(chunk))) < 1000:
        return 0
    crossings = sum(1 for a, b in zip(chunk, chunk[1:]) if (a < 0) != (b < 0))
    f = crossings * rate / 2 / len(chunk)
    best = min(pitch.values(), key=lambda p: abs(p - f))
    return best if abs(best - f) < 60 else -1
tones = [tone(samples[i:i + block]) for i in range(0, len(samples) - block, block)]
mark = next((i for i, t in enumerate(tones) if t == 1500), None)
if mark is None:
    sys.exit('the marker was not heard')
offset = mark * 0.05 - (mark_at - start)
t_skip = (skip_at - start) + offset
# The first 50 ms block of the new tone after the skip that starts 200 ms of it.
first = next((i for i in range(int(t_skip / 0.05), len(tones) - 4)
              if all(t == new for t in tones[i:i + 4])), None)
if first is None:
    sys.exit('the tune after --skip was not heard')
ms = (first * 0.05 - t_skip) * 1000
print('--skip -> first sound of the next tune: %.0f ms (50 ms blocks, the sending process included)' % ms)
if ms > 300:
    sys.exit('--skip took %.0f ms' % ms)
PY
  fail "the recording"
echo "remote commands: ok"

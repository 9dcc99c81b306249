#!/usr/bin/env bash
# replaygain_test.sh BUILD_DIR: loudness levelling, heard. Two tunes of the same tone and level,
# one tagged with a track gain of 0 dB and one of -6 dB, play from a catalogue under Xvfb with a
# private session bus and a null sound sink; the sink's recording must show them at amplitudes
# whose ratio is 0.5 (+-0.05). With "replaygain=0" in vantro.ini the ratio must be 1 (+-0.05).
# Exit 77 (skipped) only when no X server can be started here.
set -euo pipefail
build=$(cd "$1" && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }
skip() { echo "SKIP: $*"; exit 77; }

if [ -z "${E2E_INNER:-}" ]; then
  for tool in Xvfb dbus-run-session pulseaudio pactl parec playerctl sox lame id3v2 python3; do
    command -v "$tool" >/dev/null || fail "$tool is missing (scripts/setup installs it)"
  done
  work=$(mktemp -d /tmp/vantro-replaygain.XXXXXX)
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

# --- Two tunes of one tone, 0.4 of full scale (below the limiter's knee), tagged 0 and -6 dB.
mkdir -p "$work/prog" "$work/tunes"
for t in "Level|0.00" "Quieter|-6.00"; do
  IFS='|' read -r title gain <<<"$t"
  f="$work/tunes/$title.mp3"
  sox -q -n -r 44100 -c 1 -t wav - synth 3 sine 440 vol 0.4 2>/dev/null |
    lame --quiet --noreplaygain -b 128 - "$f"
  id3v2 -t "$title" --TXXX "REPLAYGAIN_TRACK_GAIN:$gain dB" "$f"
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
for i in range(10): word(2314 + 4 * i, 1 << i)
word(2354, 1)     # TargetValue
word(2358, 32)    # ImportValue
word(2362, 1)     # HistoryOn
open(path, 'wb').write(b'VANT1010' + rec)
PY

pc() { playerctl -p vantro "$@" 2>/dev/null; }
status_is() { [ "$(pc status)" = "$1" ]; }

# listen NAME: the program plays for a while into a recording of its own; prints the ratio of
# the quietest tune's level to the loudest's, and the two levels.
listen() {
  local raw=$work/$1.raw
  parec --latency-msec=10 -d e2e.monitor --format=s16le --rate=44100 --channels=1 --raw \
    >"$raw" 2>/dev/null &
  local rec=$!
  (cd "$work" && exec env QT_MEDIA_BACKEND=gstreamer "$work/prog/vantro") >"$work/vantro.log" 2>&1 &
  local prog=$!
  local end=$(( $(date +%s) + 20 ))
  until status_is Stopped; do
    [ "$(date +%s)" -lt "$end" ] || fail "the program did not appear on the bus"
    sleep 0.05
  done
  pc play
  sleep 10
  dbus-send --session --type=method_call --dest=org.mpris.MediaPlayer2.vantro \
    /org/mpris/MediaPlayer2 org.mpris.MediaPlayer2.Quit
  end=$(( $(date +%s) + 10 ))
  while kill -0 "$prog" 2>/dev/null && [ "$(date +%s)" -lt "$end" ]; do sleep 0.1; done
  kill "$prog" "$rec" 2>/dev/null || true
  wait "$prog" "$rec" 2>/dev/null || true
  python3 - "$raw" <<'PY'
import array, sys
samples = array.array('h')
data = open(sys.argv[1], 'rb').read()
samples.frombytes(data[: len(data) // 2 * 2])
block = 2205  # 50 ms
levels = []
for i in range(0, len(samples) - block, block):
    chunk = samples[i:i + block]
    levels.append(max(abs(min(chunk)), abs(max(chunk))))
# The steady blocks (level within 2% of both neighbours: no fade, no tune change inside), and
# the tunes' levels among them: the quietest and the loudest tenth.
steady = sorted(b for a, b, c in zip(levels, levels[1:], levels[2:])
                if b > 500 and abs(a - b) <= 0.02 * b and abs(c - b) <= 0.02 * b)
if len(steady) < 40:
    sys.exit('too little sound heard: %d steady blocks' % len(steady))
low, high = steady[len(steady) // 10], steady[len(steady) * 9 // 10]
print('%.3f %d %d' % (low / high, low, high))
PY
}

on=$(listen on) || fail "levelling on: $on"
echo "ReplayGain on: ratio and tune levels $on"
ratio=${on%% *}
python3 -c "import sys; sys.exit(0 if abs($ratio - 0.5) <= 0.05 else 1)" || fail "on: ratio $ratio"

printf 'replaygain=0\n' >"$work/prog/vantro.ini"
off=$(listen off) || fail "levelling off: $off"
echo "ReplayGain off: ratio and tune levels $off"
ratio=${off%% *}
python3 -c "import sys; sys.exit(0 if abs($ratio - 1.0) <= 0.05 else 1)" || fail "off: ratio $ratio"
echo "replaygain: ok"

#!/usr/bin/env bash
# The real program's memory while it plays tune after tune: sine tones from a small catalogue,
# on a virtual X screen with a window manager and a PulseAudio null sink, after the key P.
# Samples VmRSS every SAMPLE seconds and prints the slope (MB a minute) from minute FROM on.
#
#   memory_while_playing.sh BUILD_DIR
#   TUNES=30 TUNE_SECONDS=5 MINUTES=10 SAMPLE=30 FROM=2
#   WRAP="valgrind --tool=massif"   runs the program under a tool (its output stays in KEEP dir)
#   KEEP=1                          keeps the work directory
# The history is off, so that the tunes repeat for as long as the run lasts.
set -uo pipefail
build=$(cd "${1:?usage: memory_while_playing.sh BUILD_DIR}" && pwd)
tunes=${TUNES:-30}
seconds=${TUNE_SECONDS:-5}
minutes=${MINUTES:-10}
sample=${SAMPLE:-30}
from=${FROM:-2}
wrap=${WRAP:-}

for tool in Xvfb openbox pulseaudio pactl xdotool sox python3; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

work=$(mktemp -d /tmp/vantro-mem.XXXXXX)
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null; done
  wait 2>/dev/null
  [ -n "${KEEP:-}" ] && echo "kept $work" || rm -rf "$work"
}
trap cleanup EXIT

export HOME=$work XDG_RUNTIME_DIR=$work/run XDG_CONFIG_HOME=$work/config
mkdir -p "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME"
chmod 700 "$XDG_RUNTIME_DIR"
export PULSE_SERVER=unix:$work/pulse.sock
pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --system=no \
  --load="module-native-protocol-unix socket=$work/pulse.sock auth-anonymous=1" \
  --load="module-null-sink sink_name=vantro_null rate=44100 channels=2" \
  --load="module-always-sink" >"$work/pulse.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
pactl info >/dev/null 2>&1 || { echo "SKIP: no sound server"; exit 77; }
pactl set-default-sink vantro_null

display_no=140
while [ -e "/tmp/.X${display_no}-lock" ] || [ -e "/tmp/.X11-unix/X${display_no}" ]; do
  display_no=$((display_no + 1))
done
export DISPLAY=:$display_no
unset WAYLAND_DISPLAY QT_QPA_PLATFORM
Xvfb "$DISPLAY" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do [ -S "/tmp/.X11-unix/X${display_no}" ] && break; sleep 0.1; done
[ -S "/tmp/.X11-unix/X${display_no}" ] || { echo "SKIP: Xvfb did not start"; exit 77; }
openbox >/dev/null 2>&1 &
pids+=($!)
sleep 0.5

mkdir -p "$work/prog" "$work/tunes"
cp "$build/app/vantro" "$work/prog/vantro"
for i in $(seq 0 $((tunes - 1))); do
  sox -q -n -r 44100 -c 2 -b 16 "$work/tunes/$(printf '%03d' "$i").wav" \
    synth "$seconds" sine $((300 + 45 * i)) vol 0.5
done
catalogue=$work/Vantro.tdx
"$build/tools/tessidex" import "$catalogue" "$work/tunes" >/dev/null || { echo "import failed"; exit 1; }

python3 - "$work/prog/dVantro.dat" "$catalogue" <<'PY'
import struct, sys
path, source = sys.argv[1], sys.argv[2].encode()
rec = bytearray(5000)
def word(off, v): struct.pack_into('<I', rec, off, v)
def text(off, s, size): rec[off:off + size] = s[:size - 1].ljust(size, b'\0')
word(0, 0)        # CoverArt
word(4, 2)        # SourceMode: DataBase
word(8, 10)       # PrepareCount
text(32, source, 600)
word(668, 1)
for i in range(8): word(672 + 4 * i, 1)
word(724, 4)
for i, w in enumerate((220, 170, 170, 420, 50)): word(732 + 4 * i, w)
for i in range(10): text(764 + 50 * i, b'User %d' % (i + 1), 50)
for i in range(10): text(1264 + 50 * i, b'Alt %d' % i, 50)
for i in range(10): word(2314 + 4 * i, 1 << i)
word(2354, 1)     # TargetValue
word(2358, 512)   # ImportValue
word(2362, 0)     # HistoryOn off: the tunes come round again
word(2374, 0)
open(path, 'wb').write(b'VANT1010' + rec)
PY

(cd "$work" && exec $wrap "$work/prog/vantro") >"$work/vantro.log" 2>&1 &
pids+=($!)
vantro_pid=${pids[-1]}
win=""
for _ in $(seq 600); do
  [ -n "$wrap" ] && vantro_pid=$(pgrep -n -f -- "$work/prog/vantro" 2>/dev/null)
  win=$(xdotool search --name Vantro 2>/dev/null | head -1)
  [ -n "$win" ] && break
  sleep 0.1
done
[ -n "$win" ] || { cat "$work/vantro.log" >&2; echo "FAIL: no window"; exit 1; }
sleep 1
# The key again until the sound server has a stream from the program (a key sent while the
# window was still settling is lost).
playing=0
for _ in $(seq 10); do
  xdotool windowactivate --sync "$win" >/dev/null 2>&1 || xdotool windowfocus --sync "$win"
  xdotool key p
  for _ in $(seq 30); do
    [ -n "$(pactl list short sink-inputs 2>/dev/null)" ] && { playing=1; break; }
    sleep 0.2
  done
  [ "$playing" = 1 ] && break
done
[ "$playing" = 1 ] || { echo "FAIL: the program does not play"; exit 1; }
start=$(date +%s)
samples=$work/rss.txt
: >"$samples"
end=$((start + minutes * 60))
while :; do
  now=$(date +%s)
  rss=$(awk '/^VmRSS/ {print $2}' "/proc/$vantro_pid/status" 2>/dev/null)
  [ -n "$rss" ] || { echo "FAIL: the program is gone"; tail -20 "$work/vantro.log" >&2; exit 1; }
  t=$((now - start))
  echo "$t $rss" >>"$samples"
  printf 'min %6.2f  RSS %8.1f MB\n' "$(echo "$t / 60" | bc -l)" "$(echo "$rss / 1024" | bc -l)"
  [ "$now" -ge "$end" ] && break
  sleep "$sample"
done
kill "$vantro_pid" 2>/dev/null
for _ in $(seq 100); do kill -0 "$vantro_pid" 2>/dev/null || break; sleep 0.1; done

python3 - "$samples" "$from" <<'PY'
import sys
pts = [tuple(map(float, l.split())) for l in open(sys.argv[1]) if l.strip()]
frm = float(sys.argv[2]) * 60
use = [(t / 60, kb / 1024) for t, kb in pts if t >= frm]
if len(use) < 2:
    print("too few samples for a slope"); sys.exit(0)
n = len(use)
mx = sum(t for t, _ in use) / n
my = sum(m for _, m in use) / n
slope = sum((t - mx) * (m - my) for t, m in use) / sum((t - mx) ** 2 for t, _ in use)
print("RSS from minute %.1f: %.1f MB -> %.1f MB at minute %.1f" % (use[0][0], use[0][1], use[-1][1], use[-1][0]))
print("slope after minute %g: %.3f MB/min" % (float(sys.argv[2]), slope))
PY

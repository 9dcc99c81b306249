#!/usr/bin/env bash
# The real program, heard: tunes that are sine tones of distinct pitches play one after another
# from a small catalogue after the key P, on a virtual X screen with a window manager and a
# PulseAudio null sink whose monitor is recorded with parec. Prints the silences between tunes
# and the time from the key to the first sound; fails when the tunes do not follow each other.
#
#   play_through.sh BUILD_DIR
#   TUNES=8 TUNE_SECONDS=6     how many tunes to listen to, and their length (the stages
#                              prepare about one tune in three ticks, so short tunes drain the
#                              queue; a tune that ends with none prepared then runs the stages
#                              one after another at once)
#   COUNT=14                   how many tunes the catalogue holds (2 TUNES + 6): fewer than are
#                              listened to makes the history let tunes come again
#   BIG=1                      the catalogue holds 65,530 records (the tunes among them)
#   BAD=1                      files that cannot be played lie among the tunes: an empty .mp3,
#                              a text named .mp3, a picture, a file gone since the import; the
#                              worst gap then tells what a bad file costs
#   MODE=database|directory|playlist   the source the tunes come from (database)
#   GAPLESS=0|1                the program's own option for joining audio tunes without a gap
#                              (unset: the program's default)
#   In DataBase mode the picks are counted against the tunes heard: the program's memories,
#   saved as it ends, hold its last picks in order; every one must have been heard in that
#   order, but for the last ones, still prepared or on their way when the listening ended.
# Exit 77 (skipped) when Xvfb, the window manager or the sound server cannot start.
set -uo pipefail
build=$(cd "${1:?usage: play_through.sh BUILD_DIR}" && pwd)
tunes=${TUNES:-8}
seconds=${TUNE_SECONDS:-6}
big=${BIG:-0}
bad=${BAD:-0}
mode=${MODE:-database}
gapless=${GAPLESS:-}

skip() { echo "SKIP: $*"; exit 77; }
for tool in Xvfb openbox pulseaudio parec pactl xdotool sox python3; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/setup installs it)"
done
[ -x "$build/app/vantro" ] || skip "no program at $build/app/vantro"
[ -x "$build/tools/tessidex" ] || skip "no tessidex at $build/tools/tessidex"

work=$(mktemp -d /tmp/vantro-e2e.XXXXXX)
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null; done
  wait 2>/dev/null
  [ -n "${KEEP:-}" ] && echo "kept $work" || rm -rf "$work"
}
trap cleanup EXIT

# The sound server, private to this run.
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
pactl info >/dev/null 2>&1 || { cat "$work/pulse.log" >&2; skip "the PulseAudio server did not start"; }
pactl set-default-sink vantro_null

display_no=120
while [ -e "/tmp/.X${display_no}-lock" ] || [ -e "/tmp/.X11-unix/X${display_no}" ]; do
  display_no=$((display_no + 1))
done
export DISPLAY=:$display_no
unset WAYLAND_DISPLAY QT_QPA_PLATFORM
Xvfb "$DISPLAY" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do [ -S "/tmp/.X11-unix/X${display_no}" ] && break; sleep 0.1; done
[ -S "/tmp/.X11-unix/X${display_no}" ] || skip "Xvfb did not start"
openbox >/dev/null 2>&1 &
pids+=($!)
sleep 0.5
kill -0 "${pids[-1]}" 2>/dev/null || skip "the window manager did not start"

# The tunes: more than are listened to, so that the history never has to repeat one.
mkdir -p "$work/prog" "$work/tunes"
cp "$build/app/vantro" "$work/prog/vantro"
count=${COUNT:-$((2 * tunes + 6))}
# Their pitches stay well below half the sampling rate, where they could still be told apart.
[ "$count" -gt 340 ] && count=$((tunes + 30 > 340 ? tunes + 30 : 340))
for i in $(seq 0 $((count - 1))); do
  sox -q -n -r 44100 -c 2 -b 16 "$work/tunes/$(printf '%03d' "$i").wav" \
    synth "$seconds" sine $((300 + 45 * i)) vol 0.5
done
if [ "$bad" = 1 ]; then
  : >"$work/tunes/empty.mp3"
  echo "not a tune at all, only words" >"$work/tunes/words.mp3"
  python3 -c "import struct,sys; w,h=4,4; row=b'\\x80\\x20\\x20'*w; d=row*h
sys.stdout.buffer.write(b'BM'+struct.pack('<IHHI',54+len(d),0,0,54)+struct.pack('<IiiHHIIiiII',40,w,h,1,24,0,len(d),2835,2835,0,0)+d)" \
    >"$work/tunes/Cover.bmp"
  cp "$work/tunes/000.wav" "$work/tunes/gone.wav"
fi
catalogue=$work/Vantro.tdx
"$build/tools/tessidex" import "$catalogue" "$work/tunes" >/dev/null || { echo "import failed"; exit 1; }
[ "$bad" = 1 ] && rm -f "$work/tunes/gone.wav"
source=$catalogue
mode_word=2
case "$mode" in
  directory) source=$work/tunes; mode_word=1 ;;
  playlist)
    source=$work/list.m3u; mode_word=0
    {
      printf '#EXTM3U\r\n'
      for f in "$work"/tunes/*; do printf '%s\r\n' "$f"; done
      [ "$bad" = 1 ] && printf '%s\r\n' "$work/tunes/gone.wav"
    } >"$source"
    ;;
esac
if [ "$big" = 1 ]; then
  # The same tunes among 65,530 records whose files are links to them.
  python3 - "$catalogue" "$work" <<'PY' || exit 1
import os, struct, sys
path, work = sys.argv[1], sys.argv[2]
data = bytearray(open(path, 'rb').read())
word = lambda at: struct.unpack_from('<H', data, at)[0]
fields = word(1278)
pos = [word(1354 + 4 * f + 2) for f in range(fields)]
sizes = {0: 1, 1: 2, 2: 4, 10: 4, 11: 16, 12: 64, 13: 300, 14: 1000, 15: 5000}
stride = 2 + sum(sizes[word(1354 + 4 * f)] for f in range(fields))
area = pos[0] - 2
capacity = word(1280)
live = [s for s in range(1, capacity + 1) if word(area + (s - 1) * stride) == 10]
records = [bytes(data[area + (s - 1) * stride: area + s * stride]) for s in live[1:]]
os.makedirs(work + '/links', exist_ok=True)
total = 65530
out = bytearray(data[:area])
struct.pack_into('<H', out, 1280, total)
out += data[area: area + stride]  # the blank record
filler = total - 1 - len(records)
for i in range(filler):
    rec = bytearray(records[i % len(records)])
    old = rec[pos[0] - area: pos[0] - area + 1000].split(b'\0')[0]
    link = ('%s/links/%05d-%s' % (work, i, os.path.basename(old.decode()))).encode()
    os.symlink(old, link)
    rec[pos[0] - area: pos[0] - area + 1000] = link.ljust(1000, b'\0')
    struct.pack_into('<I', rec, pos[40] - area, 0)  # FieldPlayCount-ish fields stay as imported
    out += rec
for r in records:
    out += r
open(path, 'wb').write(out)
PY
fi

# Settings, field by field at their offsets: DataBase mode, the normal window, every type on.
python3 - "$work/prog/dVantro.dat" "$source" "$mode_word" <<'PY'
import struct, sys
path, source, mode = sys.argv[1], sys.argv[2].encode(), int(sys.argv[3])
rec = bytearray(5000)
def word(off, v): struct.pack_into('<I', rec, off, v)
def text(off, s, size): rec[off:off + size] = s[:size - 1].ljust(size, b'\0')
word(0, 0)        # CoverArt
word(4, mode)     # SourceMode
word(8, 10)       # PrepareCount
text(32, source, 600)
word(668, 1)
for i in range(8): word(672 + 4 * i, 1)   # TypeFlags
word(724, 4)      # ViewMode: "System"
for i, w in enumerate((220, 170, 170, 420, 50)): word(732 + 4 * i, w)
for i in range(10): text(764 + 50 * i, b'User %d' % (i + 1), 50)
for i in range(10): text(1264 + 50 * i, b'Alt %d' % i, 50)
for i in range(10): word(2314 + 4 * i, 1 << i)
word(2354, 1)     # TargetValue: every probe qualifies
word(2358, 512)   # ImportValue
word(2362, 1)     # HistoryOn: no tune twice
word(2374, 0)     # NoArtistRepeat off: the tones have no artist
open(path, 'wb').write(b'VANT1010' + rec)
PY

[ -n "$gapless" ] && printf 'gapless=%s\n' "$gapless" >"$work/prog/vantro.ini"

rec_file=$work/rec.raw
parec --latency-msec=10 --format=s16le --rate=44100 --channels=1 -d vantro_null.monitor \
  >"$rec_file" 2>"$work/parec.log" &
pids+=($!)
(cd "$work" && exec "$work/prog/vantro") >"$work/vantro.log" 2>&1 &
vantro_pid=$!
pids+=($vantro_pid)
win=""
for _ in $(seq 100); do
  win=$(xdotool search --pid "$vantro_pid" --name Vantro 2>/dev/null | head -1)
  [ -n "$win" ] && break
  sleep 0.1
done
[ -n "$win" ] || { cat "$work/vantro.log" >&2; echo "FAIL: no window"; exit 1; }
sleep 1
xdotool windowactivate --sync "$win" >/dev/null 2>&1 || xdotool windowfocus --sync "$win"
# The key's moment on the recording's clock: how much had been recorded when it was pressed.
xdotool key p  # through XTEST, as a keyboard would (sent events are not trusted)
key_bytes=$(stat -c %s "$rec_file")
listen=$(python3 -c "print(int($tunes * $seconds + 8))")
sleep "$listen"
# Nothing in these runs calls for a message: a message box that opened tells of a failure (no
# sound output, a tune it could not start) the recording alone would not show.
windows=$(xdotool search --onlyvisible --pid "$vantro_pid" --name . 2>/dev/null | wc -l)
kill "$vantro_pid" 2>/dev/null
for _ in $(seq 50); do kill -0 "$vantro_pid" 2>/dev/null || break; sleep 0.1; done
sleep 0.3
kill "${pids[3]}" 2>/dev/null  # parec (after pulseaudio, Xvfb and openbox)

# The tunes picked, in order: the TuneHistory of the memories file (slots, newest first), and
# the tone each slot holds.
picked_file=$work/picked.txt
: >"$picked_file"
if [ "$mode" = database ] && [ -s "$work/prog/dVantro.mem" ]; then
  timeout 20 "$build/tools/tessidex" list "$catalogue" >"$work/list.txt" 2>/dev/null
  python3 - "$work/prog/dVantro.mem" "$work/list.txt" >"$picked_file" <<'PY'
import re, struct, sys
mem = open(sys.argv[1], 'rb').read()
history = struct.unpack_from('<100I', mem, 8 + 4 * 11)
tone = {}
for line in open(sys.argv[2], encoding='utf-8', errors='replace'):
    f = line.rstrip('\n').split('\t')
    m = re.search(r'/(\d{3})\.wav$', f[1]) if len(f) > 1 else None
    tone[int(f[0])] = int(m.group(1)) if m else -1
for slot in reversed(history):
    if slot != 0:
        print(tone.get(slot, -1))
PY
fi

WINDOWS=$windows python3 - "$rec_file" "$key_bytes" "$tunes" "$bad" "$picked_file" "$mode" <<'PY'
import array, bisect, os, statistics, sys
path, key_bytes, want, bad = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4] == '1'
picked = [int(l) for l in open(sys.argv[5]) if l.strip()]
mode = sys.argv[6]
a = array.array('h')
with open(path, 'rb') as f:
    a.frombytes(f.read())
rate, block = 44100, 44  # blocks of 1 ms
active = []
for i in range(0, len(a) - block, block):
    active.append(max(abs(min(a[i:i + block])), max(a[i:i + block])) > 1000)
# Sounding stretches, and the pitch of each from its zero crossings.
runs, start = [], None
for i, on in enumerate(active + [False]):
    if on and start is None:
        start = i
    elif not on and start is not None:
        if i - start >= 50:
            runs.append((start, i))
        start = None
# The zero crossings, once: the pitch of any stretch is counted from them.
crossings = [j for j in range(1, len(a)) if (a[j - 1] < 0) != (a[j] < 0)]
def pitch(s, e):
    lo, hi = (s + 10) * block, (e - 10) * block
    if hi <= lo:
        return 0.0
    return (bisect.bisect_left(crossings, hi) - bisect.bisect_left(crossings, lo)) / 2 / ((hi - lo) / rate)
# Tunes joined without a gap sound as one stretch: it is cut where the pitch leaves that of the
# tune begun, over windows of 40 ms every 10 ms (the tones lie 45 Hz apart; a window's count is
# good to about 13 Hz). A window across the join reads between the two, and a tune is taken
# for begun only once three windows in a row read away from the one before.
def split(s, e):
    step, width, far = 10, 40, 22
    cuts, ref, away = [s], None, []
    for i in range(s, e - width, step):
        p = pitch(i - 10, i + width + 10)
        if ref is None:
            if i - cuts[-1] >= width:
                ref = pitch(cuts[-1] + width - 10, min(e, cuts[-1] + 3 * width) + 10)
            continue
        if abs(p - ref) > far:
            away.append(i)
            if len(away) == 3:
                cuts.append(away[0] + width // 2)
                ref, away = None, []
        else:
            away = []
    cuts.append(e)
    return [(cuts[k], cuts[k + 1]) for k in range(len(cuts) - 1) if cuts[k + 1] - cuts[k] >= 50]
runs = [r for s, e in runs for r in split(s, e)]
# A cut may stand a few ms off the join: the pitch of a tune is taken away from its ends.
pitches = [pitch(s + 40, e - 40) if e - s > 200 else pitch(s, e) for s, e in runs]
gaps = [runs[i + 1][0] - runs[i][1] for i in range(len(runs) - 1)]
print("tunes heard: %d" % len(runs))
print("pitches (Hz): " + " ".join("%.0f" % p for p in pitches))
if runs:
    print("key P to first sound: %.0f ms" % (runs[0][0] - key_bytes / 2 / rate * 1000))
if gaps:
    print("gaps between tunes (ms): " + " ".join(str(g) for g in gaps))
    print("gap median %.0f ms, worst %d ms over %d gaps" % (statistics.median(gaps), max(gaps), len(gaps)))
# The measure of the test: the tunes asked for were heard, each a new one, none waiting a tick.
ok = len(runs) >= want and all(abs(pitches[i + 1] - pitches[i]) > 20 for i in range(want - 1))
ok = ok and all(g < 1000 for g in gaps[:want - 1])
if bad and gaps:
    # Between two tunes at most two bad files in a row are likely; each may cost 150 ms.
    ok = ok and max(gaps) <= 300
# Posted against heard: the tone of tune i sounds at 300 + 45 i Hz.
heard = [round((p - 300) / 45) for p in pitches]
if mode == 'database' and picked:
    # The bad files were picked too but make no sound.
    tones = [t for t in picked if t >= 0]
    n = len(heard)
    print("tunes picked: %d, heard: %d" % (len(tones), n))
    # Heard in the order picked, with no pick skipped; after the last one heard, no more than
    # the prepared ones (up to ten) and the one on its way. The memories hold the last 100
    # picks only: in a longer run those must be the last heard.
    full = len(picked) >= 100
    if full:
        m = next((m for m in range(min(n, len(tones)), 0, -1) if tones[:m] == heard[n - m:]), 0)
        in_order = m > 0 and len(tones) - m <= 12
        lost = [t for t in tones[:len(tones) - 12] if t not in heard]
        print("the last %d picks were the last tunes heard, in order" % m)
    else:
        in_order = tones[:n] == heard and len(tones) - n <= 12
        lost = [t for t in tones[:n] if t not in heard]
    print("picked in order: %s" % in_order)
    if lost:
        print("picked but never heard: %s" % lost)
    ok = ok and in_order
elif mode == 'database':
    print("no memories file: picks not counted")

windows = int(os.environ.get("WINDOWS", "1"))
if windows > 1:
    print("windows open besides the main window: %d (a message box?)" % (windows - 1))
    ok = False
print("RESULT: " + ("tunes follow one another" if ok else "FAIL"))
sys.exit(0 if ok else 1)
PY

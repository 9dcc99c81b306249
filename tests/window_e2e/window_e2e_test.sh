#!/usr/bin/env bash
# window_e2e_test.sh VANTRO TUNES: the real program on a virtual screen with a window manager,
# driven by real key presses and clicks. Play starts a tune, Skip changes it, Stop stops it, a
# check box click and a key change their settings, and the settings file written at the end
# (window close, then SIGTERM) holds those changes. TUNES 0 leaves out the tune checks (no player
# in this build). Exit 77: skipped, with the reason on stderr.
set -uo pipefail
vantro=${1:?usage: window_e2e_test.sh VANTRO TUNES}
tunes_wanted=${2:-1}

skip() { echo "SKIP: $*" >&2; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }

for tool in Xvfb openbox xdotool xprop import convert python3; do
  command -v "$tool" >/dev/null 2>&1 || skip "$tool is not installed (scripts/setup installs it)"
done
[ -x "$vantro" ] || fail "no program at $vantro"

work=$(mktemp -d /tmp/vantro-e2e.XXXXXX)
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The program reads its settings beside its executable (symbolic links resolved): a copy.
mkdir -p "$work/prog" "$work/tunes"
cp "$vantro" "$work/prog/vantro"

# The directory source refuses a folder of 20 or fewer media files ("Too many unreachable
# files"), so the folder holds more than that.
tune_count=21
have_tunes=0
if [ "$tunes_wanted" = 1 ]; then
  command -v sox >/dev/null 2>&1 && command -v lame >/dev/null 2>&1 ||
    skip "sox and lame are needed to make the tunes"
  for n in $(seq "$tune_count"); do
    sox -q -n -r 22050 -c 1 -t wav - synth 40 sine $((300 + 25 * n)) vol 0.1 2>/dev/null |
      lame --quiet -b 32 - "$work/tunes/tune$n.mp3" 2>/dev/null || skip "cannot make tunes"
  done
  have_tunes=1
else
  echo "note: this build has no player; the tune checks are left out" >&2
  # Files the directory source lists all the same, so the PlayQueue fills.
  for n in $(seq "$tune_count"); do printf 'x' >"$work/tunes/tune$n.mp3"; done
fi

# Settings: maximised (Full Mode), the Misc page, Directory mode on the tunes, no tray, no saved
# corner, History and Cover Art as the checks below expect them.
write_settings() {
  python3 - "$work/prog/dVantro.dat" "$work/tunes/" <<'EOF'
import struct, sys
path, source = sys.argv[1], sys.argv[2].encode()
rec = bytearray(5000)
def word(off, v): struct.pack_into('<I', rec, off, v)
def text(off, s, size): rec[off:off + size] = s[:size - 1].ljust(size, b'\0')
word(0, 1)        # CoverArt
word(4, 1)        # SourceMode: Directory
word(8, 20)       # PrepareCount
word(12, 1)       # AllTypes
word(16, 1)       # FullMode
word(28, 0)       # TrayMode
text(32, source, 600)
word(640, 0)      # SavePos
word(668, 1)
for i in range(8): word(672 + 4 * i, 1)
word(724, 3)      # ViewMode: "Misc"
for i, w in enumerate((150, 150, 250, 60, 30)): word(732 + 4 * i, w)
for i in range(10): text(764 + 50 * i, b'User %d' % (i + 1), 50)
for i, s in enumerate([b'Single'] + [b'Alt %d' % i for i in range(1, 10)]):
    text(1264 + 50 * i, s, 50)
for i in range(10): word(2314 + 4 * i, 1 << i)
word(2354, 1000)
word(2362, 0)     # HistoryOn
open(path, 'wb').write(b'VANT1010' + rec)
EOF
}

setting() {  # setting OFFSET: the word at OFFSET of the saved record
  python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(); print(struct.unpack_from("<I", d, 8 + int(sys.argv[2]))[0])' \
    "$work/prog/dVantro.dat" "$1"
}

display_no=120
while [ -e "/tmp/.X${display_no}-lock" ] || [ -e "/tmp/.X11-unix/X${display_no}" ]; do
  display_no=$((display_no + 1))
done
export DISPLAY=:$display_no
unset WAYLAND_DISPLAY QT_QPA_PLATFORM
Xvfb "$DISPLAY" -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do [ -S "/tmp/.X11-unix/X${display_no}" ] && break; sleep 0.1; done
[ -S "/tmp/.X11-unix/X${display_no}" ] || skip "Xvfb could not start: $(head -c 300 "$work/xvfb.log")"
openbox >/dev/null 2>&1 &
pids+=($!)
sleep 1

# A sound server of its own with a null sink: without one the program says, in a message box,
# that it has no sound output, and that box would stand between the clicks and the window.
if [ "$tunes_wanted" = 1 ]; then
  command -v pulseaudio >/dev/null 2>&1 || skip "pulseaudio is not installed (scripts/setup installs it)"
  export XDG_RUNTIME_DIR=$work/run PULSE_SERVER=unix:$work/pulse.sock
  mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
  HOME=$work pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --system=no \
    --load="module-native-protocol-unix socket=$work/pulse.sock auth-anonymous=1" \
    --load="module-null-sink sink_name=vantro_null rate=44100 channels=2" \
    --load="module-always-sink" >"$work/pulse.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 50); do [ -S "$work/pulse.sock" ] && break; sleep 0.1; done
  [ -S "$work/pulse.sock" ] || skip "the sound server did not start: $(head -c 300 "$work/pulse.log")"
fi

start_program() {
  (cd "$work" && exec "$work/prog/vantro") >"$work/vantro.log" 2>&1 &
  prog=$!
  pids+=("$prog")
  wid=""
  for _ in $(seq 100); do
    wid=$(xdotool search --onlyvisible --name '^Vantro$' 2>/dev/null | head -1)
    [ -n "$wid" ] && break
    sleep 0.1
  done
  [ -n "$wid" ] || fail "the window never showed: $(cat "$work/vantro.log")"
  # Until it is maximised (Full Mode) the layout is not all there.
  for _ in $(seq 100); do
    w=$(xdotool getwindowgeometry --shell "$wid" 2>/dev/null | sed -n 's/^WIDTH=//p')
    [ "${w:-0}" -gt 1000 ] && break
    sleep 0.1
  done
  [ "${w:-0}" -gt 1000 ] || fail "the window was not maximised (width ${w:-?})"
  # Keys go to the focused window: wait until it is this one.
  for _ in $(seq 50); do
    xdotool windowactivate "$wid" >/dev/null 2>&1 || xdotool windowfocus "$wid" >/dev/null 2>&1
    [ "$(xdotool getwindowfocus 2>/dev/null)" = "$wid" ] && break
    sleep 0.1
  done
  [ "$(xdotool getwindowfocus 2>/dev/null)" = "$wid" ] || fail "the window never took the focus"
  sleep 0.5
}

# The pixels of a client rectangle of the window, as a checksum. In black and white, so that a
# hover shade or a focus frame does not count, only text and marks.
shot() {  # shot X Y W H
  import -window "$wid" -crop "${3}x${4}+${1}+${2}" +repage png:- 2>/dev/null |
    convert png:- -colorspace Gray -threshold 50% gray:- 2>/dev/null | md5sum | cut -d' ' -f1
}
wait_change() {  # wait_change SECONDS REF X Y W H: until the rectangle differs from REF
  local until=$((SECONDS + $1)) ref=$2
  shift 2
  while [ $SECONDS -lt $until ]; do
    now=$(shot "$@")
    [ "$now" != "$ref" ] && { echo "$now"; return 0; }
    sleep 0.25
  done
  return 1
}
click() {  # click X Y in the window's client area
  xdotool mousemove --window "$wid" "$1" "$2" click 1
}
wait_exit() {  # wait_exit PID SECONDS
  local until=$((SECONDS + $2))
  while kill -0 "$1" 2>/dev/null && [ $SECONDS -lt $until ]; do sleep 0.1; done
  ! kill -0 "$1" 2>/dev/null
}

# --- First run: play, skip, stop, a click and a key, then the window's close button (Alt+F4).
write_settings
start_program

play_button=(10 8 41 15)  # the label inside the Play/Stop button, clear of its frame
name_field=(3 30 600 25)
shown_play=$(shot "${play_button[@]}")
name_empty=$(shot "${name_field[@]}")

xdotool key p
shown_stop=$(wait_change 15 "$shown_play" "${play_button[@]}") || fail "P did not turn Play into Stop"
if [ $have_tunes = 1 ]; then
  first=$(wait_change 30 "$name_empty" "${name_field[@]}") || fail "no tune started after Play"
  echo "a tune started"
  # Skip with the button itself.
  click 86 15
  xdotool mousemove 640 790
  second=$(wait_change 15 "$first" "${name_field[@]}") || fail "Skip did not change the tune"
  echo "Skip changed the tune"
fi
click 30 15  # the Stop button
xdotool mousemove 640 790
now=""
for _ in $(seq 60); do
  now=$(shot "${play_button[@]}")
  [ "$now" = "$shown_play" ] && break
  sleep 0.25
done
[ "$now" = "$shown_play" ] || fail "Stop did not turn the button back into Play"
echo "Stop stopped"

# The "History" box of the Misc page, and the C key that flips Cover Art.
history_box=(220 170 100 20)
before=$(shot "${history_box[@]}")
click 228 180
wait_change 15 "$before" "${history_box[@]}" >/dev/null || fail "the History box did not change"
xdotool key c
sleep 1

xdotool key --clearmodifiers alt+F4
wait_exit "$prog" 15 || fail "the program did not end after its window was closed"
[ -s "$work/prog/dVantro.dat" ] || fail "no settings file"
[ "$(setting 2362)" = 1 ] || fail "History not saved as ticked (got $(setting 2362))"
[ "$(setting 0)" = 0 ] || fail "Cover Art not saved as flipped by C (got $(setting 0))"
echo "closing saved the changes"

# --- Second run: the settings as saved are read back; C flips Cover Art again, SIGTERM ends it.
start_program
xdotool key c
sleep 1
kill -TERM "$prog"
wait_exit "$prog" 15 || fail "the program did not end on SIGTERM"
[ "$(setting 0)" = 1 ] || fail "SIGTERM did not save the settings (Cover Art $(setting 0))"
[ "$(setting 2362)" = 1 ] || fail "History lost on the second run"
echo "SIGTERM saved the changes"

# --- With a tray host: minimising with "Tray" on hides the window behind the tray icon.
if command -v trayer >/dev/null 2>&1; then
  trayer --edge top --align right --widthtype pixel --width 100 --height 24 >/dev/null 2>&1 &
  pids+=($!)
  sleep 1
  python3 - "$work/prog/dVantro.dat" <<'EOF'
import struct, sys
d = bytearray(open(sys.argv[1], 'rb').read())
struct.pack_into('<I', d, 8 + 28, 1)  # TrayMode
open(sys.argv[1], 'wb').write(d)
EOF
  start_program
  xdotool windowminimize --sync "$wid" >/dev/null 2>&1 || xdotool windowminimize "$wid"
  # Hidden (withdrawn), not merely minimised (iconic) on a task bar.
  state=""
  for _ in $(seq 40); do
    state=$(xprop -id "$wid" WM_STATE 2>/dev/null | sed -n 's/.*window state: //p')
    [ "$state" != Normal ] && [ "$state" != Iconic ] && break
    sleep 0.1
  done
  [ "$state" != Normal ] && [ "$state" != Iconic ] ||
    fail "minimising with Tray on left the window ${state:-unknown} instead of hidden"
  kill -TERM "$prog"
  wait_exit "$prog" 15 || fail "the program in the tray did not end on SIGTERM"
  echo "Tray hid the window and SIGTERM ended it"
fi
echo "PASS"

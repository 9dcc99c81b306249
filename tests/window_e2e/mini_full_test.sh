#!/usr/bin/env bash
# mini_full_test.sh VANTRO: the mini window is never a trap. Under openbox on a virtual screen,
# starting in the mini window (Full Mode off), the window manager offers Maximize and its
# Maximize brings the full layout; so do the W key and the popup's "Full Window" entry, and each
# leads back. The mini state saved at the end is read back by the next start, which again reaches
# the full layout. Exit 77: skipped, with the reason on stderr.
set -uo pipefail
vantro=${1:?usage: mini_full_test.sh VANTRO}

skip() { echo "SKIP: $*" >&2; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }

for tool in Xvfb openbox xdotool xprop xwininfo wmctrl python3; do
  command -v "$tool" >/dev/null 2>&1 || skip "$tool is not installed (scripts/setup installs it)"
done
[ -x "$vantro" ] || fail "no program at $vantro"

work=$(mktemp -d /tmp/vantro-minifull.XXXXXX)
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/prog" "$work/tunes"
cp "$vantro" "$work/prog/vantro"
# Enough names for a list source, so that no "too few tunes" message takes the keys.
for i in $(seq 21); do : > "$work/tunes/tune$i.mp3"; done

# Settings: the mini window (Full Mode off), Directory mode on that folder, no tray.
python3 - "$work/prog/dVantro.dat" "$work/tunes/" <<'PY'
import struct, sys
path, source = sys.argv[1], sys.argv[2].encode()
rec = bytearray(5000)
def word(off, v): struct.pack_into('<I', rec, off, v)
def text(off, s, size): rec[off:off + size] = s[:size - 1].ljust(size, b'\0')
word(4, 1)        # SourceMode: Directory
word(8, 20)       # PrepareCount
word(12, 1)       # AllTypes
word(16, 0)       # FullMode: the mini window
word(28, 0)       # TrayMode
text(32, source, 600)
word(668, 1)
for i in range(8): word(672 + 4 * i, 1)
for i, w in enumerate((150, 150, 250, 60, 30)): word(732 + 4 * i, w)
for i in range(10): text(764 + 50 * i, b'User %d' % (i + 1), 50)
for i, s in enumerate([b'Single'] + [b'Alt %d' % i for i in range(1, 10)]):
    text(1264 + 50 * i, s, 50)
for i in range(10): word(2314 + 4 * i, 1 << i)
word(2354, 1000)
open(path, 'wb').write(b'VANT1010' + rec)
PY

setting() {  # setting OFFSET: the word at OFFSET of the saved record
  python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(); print(struct.unpack_from("<I", d, 8 + int(sys.argv[2]))[0])' \
    "$work/prog/dVantro.dat" "$1"
}

display_no=140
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

width() { xdotool getwindowgeometry --shell "$wid" 2>/dev/null | sed -n 's/^WIDTH=//p'; }
wait_width() {  # wait_width big|small WHAT: until the window is full (> 1000) or mini (< 300)
  local w=0
  for _ in $(seq 80); do
    w=$(width)
    if [ "$1" = big ] && [ "${w:-0}" -gt 1000 ]; then return 0; fi
    if [ "$1" = small ] && [ "${w:-0}" -gt 0 ] && [ "${w:-0}" -lt 300 ]; then return 0; fi
    sleep 0.1
  done
  fail "$2: the window is ${w:-?} pixels wide"
}
focus() {
  for _ in $(seq 50); do
    xdotool windowactivate "$wid" >/dev/null 2>&1 || xdotool windowfocus "$wid" >/dev/null 2>&1
    [ "$(xdotool getwindowfocus 2>/dev/null)" = "$wid" ] && return 0
    sleep 0.1
  done
  fail "the window never took the focus"
}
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
  wait_width small "a start in the mini state"
  sleep 0.5
  focus
}
offers_maximize() {
  xprop -id "$wid" _NET_WM_ALLOWED_ACTIONS 2>/dev/null | grep -q _NET_WM_ACTION_MAXIMIZE_HORZ
}
wm_maximize() { wmctrl -i -r "$wid" -b add,maximized_vert,maximized_horz; }
wm_restore() { wmctrl -i -r "$wid" -b remove,maximized_vert,maximized_horz; }

check_ways_out() {  # check_ways_out RUN
  offers_maximize || fail "$1: the window manager offers no Maximize for the mini window"
  wm_maximize
  wait_width big "$1: the window manager's Maximize"
  wm_restore
  wait_width small "$1: the window manager's restore"
  offers_maximize || fail "$1: after a restore the window manager offers no Maximize"
  wm_maximize
  wait_width big "$1: Maximize a second time"
  wm_restore
  wait_width small "$1: restore a second time"
  echo "$1: the window manager's Maximize and restore work"

  # A double-click on the title bar, in the middle between the icon and the buttons.
  local info x y w
  info=$(xwininfo -id "$wid")
  x=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")
  y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
  w=$(sed -n 's/^ *Width: *//p' <<<"$info")
  xdotool mousemove $((x + w / 2 - 10)) $((y - 8)) click --repeat 2 --delay 80 1
  wait_width big "$1: a double-click on the title bar"
  xdotool mousemove 640 600
  wm_restore
  wait_width small "$1: restore after the double-click"
  echo "$1: a double-click on the title bar maximises"

  focus
  xdotool key w
  wait_width big "$1: the W key"
  focus
  xdotool key w
  wait_width small "$1: the W key back"
  echo "$1: the W key goes to the full layout and back"

  # The popup of the bare window: Help, About, On Top, Full Window, Statistics.
  focus
  xdotool key m
  sleep 0.7
  xdotool key Down Down Down Down Return
  wait_width big "$1: the popup's Full Window"
  echo "$1: the popup's Full Window brings the full layout"
  wm_restore
  wait_width small "$1: restore after the popup"
}

start_program
check_ways_out "first run"
focus
xdotool key --clearmodifiers alt+F4
for _ in $(seq 150); do kill -0 "$prog" 2>/dev/null || break; sleep 0.1; done
kill -0 "$prog" 2>/dev/null && fail "the program did not end after its window was closed"
[ "$(setting 16)" = 0 ] || fail "the mini state was not saved (Full Mode $(setting 16))"

# The next start comes back in the mini state, and is no trap either.
start_program
check_ways_out "after a restart"

# A second start raises the first window as it is: maximised it stays maximised.
wm_maximize
wait_width big "maximised before a second start"
(cd "$work" && exec "$work/prog/vantro") >"$work/second.log" 2>&1 &
second=$!
pids+=("$second")
for _ in $(seq 100); do kill -0 "$second" 2>/dev/null || break; sleep 0.1; done
kill -0 "$second" 2>/dev/null && fail "the second start did not hand over to the first"
sleep 1
wait_width big "after a second start"
echo "a second start left the full layout as it was"
kill -TERM "$prog"
echo "PASS"

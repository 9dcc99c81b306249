#!/usr/bin/env bash
# end_of_display_test.sh BUILD_DIR: the program under Xvfb with a private session bus (so its
# media-player object is live) ends cleanly, with its settings saved, when the X server goes away
# and on SIGTERM, SIGHUP and SIGINT. Exit 77 (skipped) when no X server can start here.
set -euo pipefail
build=$(cd "$1" && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }
skip() { echo "SKIP: $*"; exit 77; }

if [ -z "${EOD_INNER:-}" ]; then
  for tool in Xvfb dbus-run-session dbus-send; do
    command -v "$tool" >/dev/null || fail "$tool is missing (scripts/setup installs it)"
  done
  work=$(mktemp -d /tmp/vantro-end-of-display.XXXXXX)
  trap 'rm -rf "$work"' EXIT
  export EOD_INNER=1 EOD_WORK=$work
  exec 3>&1
  set +e
  dbus-run-session -- bash "$0" "$build"
  rc=$?
  exit $rc
fi

work=$EOD_WORK
xpid=
cleanup() { [ -n "$xpid" ] && kill "$xpid" 2>/dev/null; wait 2>/dev/null || true; }
trap cleanup EXIT
unset WAYLAND_DISPLAY QT_QPA_PLATFORM
export XDG_RUNTIME_DIR=$work/run
mkdir -p "$XDG_RUNTIME_DIR" "$work/prog"
chmod 700 "$XDG_RUNTIME_DIR"
cp "$build/app/vantro" "$work/prog/vantro"

start_display() {
  display_no=$((100 + RANDOM % 400))
  while [ -e "/tmp/.X${display_no}-lock" ] || [ -e "/tmp/.X11-unix/X${display_no}" ]; do
    display_no=$((display_no + 1))
  done
  export DISPLAY=:$display_no
  Xvfb "$DISPLAY" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  xpid=$!
  for _ in $(seq 100); do [ -S "/tmp/.X11-unix/X${display_no}" ] && break; sleep 0.05; done
  [ -S "/tmp/.X11-unix/X${display_no}" ] || skip "Xvfb could not start: $(tail -n 3 "$work/xvfb.log")"
}

on_bus() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.ListNames 2>/dev/null | grep -q 'org.mpris.MediaPlayer2.vantro'
}

# One run: start the program with settings whose source path is a marker, wait until its media
# player object is on the bus, end it by $1, and check how it ended and what it saved.
run_case() {
  local how=$1 want=$2
  start_display
  python3 - "$work/prog/dVantro.dat" <<'PY'
import struct, sys
rec = bytearray(5000)
struct.pack_into('<I', rec, 4, 0)          # SourceMode: Playlist
rec[32:32 + 12] = b'/marker.m3u\0'
struct.pack_into('<I', rec, 640, 1)        # SavePos
for i in range(8): struct.pack_into('<I', rec, 672 + 4 * i, 1)
for i, w in enumerate((150, 150, 250, 60, 30)): struct.pack_into('<I', rec, 732 + 4 * i, w)
open(sys.argv[1], 'wb').write(b'VANT1010' + rec)
PY
  # The reserved word a first run sets is 0 here; a save writes the record as held, so the
  # column widths read back from the live window tell that a save happened: make them differ.
  python3 - "$work/prog/dVantro.dat" <<'PY'
import struct, sys
b = bytearray(open(sys.argv[1], 'rb').read())
struct.pack_into('<I', b, 8 + 732, 7)      # a width the window will not keep
open(sys.argv[1], 'wb').write(bytes(b))
PY
  local before
  before=$(sha256sum "$work/prog/dVantro.dat")
  (cd "$work" && exec env QT_MEDIA_BACKEND=gstreamer "$work/prog/vantro") >"$work/vantro.log" 2>&1 &
  local pid=$!
  for _ in $(seq 200); do on_bus && break; sleep 0.05; done
  on_bus || fail "$how: the program's media player never showed on the bus: $(tail -n 5 "$work/vantro.log")"
  sleep 0.5
  case $how in
    display) kill -KILL "$xpid"; wait "$xpid" 2>/dev/null || true; xpid= ;;
    *) kill -"$how" "$pid" ;;
  esac
  local rc=0
  for _ in $(seq 200); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
  kill -0 "$pid" 2>/dev/null && { kill -KILL "$pid"; fail "$how: the program did not end"; }
  wait "$pid" || rc=$?
  [ -n "$xpid" ] && { kill "$xpid" 2>/dev/null; wait "$xpid" 2>/dev/null || true; xpid=; }
  [ "$rc" -lt 128 ] || fail "$how: the program died of signal $((rc - 128)): $(tail -n 5 "$work/vantro.log")"
  [ "$rc" -eq "$want" ] || fail "$how: exit status $rc, not $want: $(tail -n 5 "$work/vantro.log")"
  [ "$(stat -c %s "$work/prog/dVantro.dat")" -eq 5008 ] || fail "$how: the settings file is not 5008 bytes"
  [ "$(sha256sum "$work/prog/dVantro.dat")" != "$before" ] || fail "$how: the settings were not saved"
  grep -q '/marker.m3u' "$work/prog/dVantro.dat" || fail "$how: the saved settings lost the source path"
  ls -A "$work/prog" | grep -q '\.tmp$' && fail "$how: a temporary was left behind"
  echo "ok: $how (exit $rc)"
}

run_case TERM 0
run_case HUP 0
run_case INT 0
run_case display 1

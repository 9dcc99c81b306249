#!/usr/bin/env bash
# first_run_e2e.sh VANTRO TESSIDEX: the real program on a virtual X server with a window manager,
# driven by input events as a new user would: the first-run welcome, a folder tree imported
# through the window into a new catalogue, P to play from it, then the Directory source and the
# Playlist source chosen with "Open". Exits 77 (skipped) when no X server can be started here.
set -uo pipefail
vantro=${1:?usage: first_run_e2e.sh VANTRO TESSIDEX}
tessidex=${2:?usage: first_run_e2e.sh VANTRO TESSIDEX}
here=$(cd "$(dirname "$0")" && pwd)

skip() { echo "SKIP: $*"; exit 77; }
for tool in Xvfb openbox xdotool python3; do
  command -v "$tool" >/dev/null 2>&1 || skip "$tool is not installed (scripts/setup installs it)"
done

work=$(mktemp -d /tmp/vantro-dialogs-run.XXXXXX)
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  # E2E_SHOT=FILE.png keeps a picture of the screen as it stood.
  [ -n "${E2E_SHOT:-}" ] && import -window root "$E2E_SHOT" 2>/dev/null
  [ -f "$work/vantro.log" ] && sed 's/^/  vantro: /' "$work/vantro.log" | tail -20 >&2
  exit 1
}
step() { echo "-- $*"; }

# --- The music: a tree of three levels for the import, a folder and a playlist for the sources.
mkdir -p "$work/prog" "$work/music" "$work/dirsource" "$work/listed"
cp "$vantro" "$work/prog/vantro"  # the settings live beside the program: a copy of its own
tune() { printf 'ID3\3\0\0\0\0\0\0' >"$1"; head -c 2000 /dev/zero >>"$1"; }
for a in Ada Mira; do
  for b in First Second; do
    mkdir -p "$work/music/$a/$b/Disc 1"
    for i in 1 2 3; do tune "$work/music/$a/$b/$i Song.mp3"; tune "$work/music/$a/$b/Disc 1/$i Extra.mp3"; done
  done
done
expected=24
for i in $(seq 1 25); do tune "$work/dirsource/$(printf '%02d' "$i") Folder tune.mp3"; done
{
  printf '#EXTM3U\r\n'
  for i in $(seq 1 25); do
    tune "$work/listed/$(printf '%02d' "$i") Listed tune.mp3"
    printf '%s\r\n' "$work/listed/$(printf '%02d' "$i") Listed tune.mp3"
  done
} >"$work/list.m3u"

# --- The desktop.
display_no=$((100 + RANDOM % 400))
while [ -e "/tmp/.X${display_no}-lock" ] || [ -e "/tmp/.X11-unix/X${display_no}" ]; do
  display_no=$((display_no + 1))
done
export DISPLAY=:$display_no
unset WAYLAND_DISPLAY QT_QPA_PLATFORM
Xvfb "$DISPLAY" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -S "/tmp/.X11-unix/X${display_no}" ] && break; sleep 0.05; done
[ -S "/tmp/.X11-unix/X${display_no}" ] && kill -0 "${pids[-1]}" 2>/dev/null ||
  skip "Xvfb could not start a display here"
openbox >/dev/null 2>&1 &
pids+=($!)
sleep 1

python3 "$here/watch_opens.py" "$work/opened.log" "$work/dirsource" "$work/listed" &
pids+=($!)

# --- Helpers.
window_named() {  # NAME-REGEX [SECONDS]: the id of a shown window with that name
  local name=$1 limit=${2:-20} id
  for _ in $(seq $((limit * 10))); do
    id=$(xdotool search --onlyvisible --name "$name" 2>/dev/null | tail -1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}
active_name() { xdotool getactivewindow getwindowname 2>/dev/null; }
wait_active() {  # NAME-REGEX [SECONDS]
  local limit=${2:-20}
  for _ in $(seq $((limit * 10))); do
    active_name | grep -qE "$1" && return 0
    sleep 0.1
  done
  return 1
}
keys() { xdotool key --clearmodifiers --delay 60 "$@"; }
type_text() { xdotool type --clearmodifiers --delay 10 "$1"; }
click_at() {  # X Y in the main window's client area
  xdotool mousemove --window "$main" "$1" "$2"
  sleep 0.2
  xdotool click 1
  sleep 0.3
}
settings_word() {  # OFFSET: a word of the settings file
  python3 -c "import struct,sys;d=open(sys.argv[1],'rb').read();print(struct.unpack_from('<I',d,8+int(sys.argv[2]))[0])" "$work/prog/dVantro.dat" "$1"
}
settings_source() {
  python3 -c "import sys;d=open(sys.argv[1],'rb').read();print(d[8+32:8+632].split(b'\0')[0].decode())" "$work/prog/dVantro.dat"
}
# Chooses item INDEX of a drop-down list at X Y whose selection is now FROM.
choose_item() {
  click_at "$1" "$2"
  local from=$3 to=$4
  while [ "$from" -lt "$to" ]; do keys Down; from=$((from + 1)); done
  while [ "$from" -gt "$to" ]; do keys Up; from=$((from - 1)); done
  keys Return
  sleep 0.5
}
# Control centres on a 1280 x 800 screen (the layout is fixed there).
import_list=(570 13) import_button=(629 14) open_button=(327 15) mode_list=(90 434)

# --- A first run: no settings file, so the welcome comes before the window.
step "first run"
(cd "$work" && exec "$work/prog/vantro") >"$work/vantro.log" 2>&1 &
pids+=($!)
vantro_pid=${pids[-1]}
welcome=$(window_named '^Vantro 1\.01$' 30) || fail "no welcome dialog"
pgrep -f "$work/prog/vantro" >/dev/null || fail "the program ended"
xdotool search --onlyvisible --name '^Vantro$' >/dev/null 2>&1 && fail "the window came before the welcome"
xdotool windowactivate --sync "$welcome" 2>/dev/null
keys Return
main=$(window_named '^Vantro$' 30) || fail "no main window after the welcome"
xdotool windowactivate --sync "$main" 2>/dev/null
sleep 2  # the first run maximises the window

# --- Import a folder tree through the window into a new catalogue.
step "import a folder"
choose_item "${import_list[@]}" 0 1   # "Directory"
click_at "${import_button[@]}"
question=$(window_named '^Vantro 1\.01$' 20) || fail "no DataBase question"
xdotool windowactivate --sync "$question" 2>/dev/null
keys Return                           # OK
sleep 1.5
wait_active . 10 || fail "no save dialog"
keys Return                           # the proposed "Vantro.tdx" in the current folder
chooser=$(window_named '^Choose Folder$' 20) || fail "no folder chooser (active: $(active_name))"
xdotool windowactivate --sync "$chooser" 2>/dev/null
sleep 0.5
keys ctrl+a
type_text "$work/music"
keys Return
catalogue="$work/Vantro.tdx"
for _ in $(seq 300); do
  n=$("$tessidex" list "$catalogue" 2>/dev/null | awk -F'\t' '$2 != ""' | wc -l)
  [ "$n" -ge "$expected" ] && break
  sleep 0.1
done
[ "${n:-0}" -eq "$expected" ] || fail "the catalogue holds ${n:-0} tunes, not $expected"
"$tessidex" list "$catalogue" | awk -F'\t' '$2 != ""' | grep -c "$work/music/Ada/First/Disc 1/" |
  grep -qx 3 || fail "the third level was not imported"
progress=$(window_named '^Vantro 1\.01$' 10) || fail "no progress dialog"
sleep 0.5
xdotool windowactivate --sync "$progress" 2>/dev/null
keys Return                           # "Finished"
sleep 1

# --- P plays from the new catalogue: the build stage picks tunes and counts their plays.
step "play from the catalogue"
xdotool windowactivate --sync "$main" 2>/dev/null
keys p
played=0
for _ in $(seq 150); do
  played=$("$tessidex" list "$catalogue" 2>/dev/null | awk -F'\t' '$2 != "" && $6 > 0' | wc -l)
  [ "$played" -gt 0 ] && break
  sleep 0.1
done
[ "$played" -gt 0 ] || fail "nothing was picked from the catalogue after P"

# --- The Directory source: chosen in the play-mode list, its folder with "Open".
step "the Directory source"
: >"$work/opened.log"
choose_item "${mode_list[@]}" 2 1     # "Directory"
sleep 1.5                              # the new mode is taken after a second
click_at "${open_button[@]}"
chooser=$(window_named '^Choose Folder$' 20) || fail "no folder chooser for the source"
xdotool windowactivate --sync "$chooser" 2>/dev/null
sleep 0.5
keys ctrl+a
type_text "$work/dirsource"
keys Return
sleep 1
[ "$(settings_word 4)" = 1 ] || fail "Directory mode not saved at once"
[ "$(settings_source)" = "$work/dirsource" ] || fail "the folder was not saved at once: $(settings_source)"
xdotool windowactivate --sync "$main" 2>/dev/null
keys u 1                              # user 1: the prepared tunes go, new ones come from the source
for _ in $(seq 150); do grep -q "$work/dirsource/" "$work/opened.log" && break; sleep 0.1; done
grep -q "$work/dirsource/" "$work/opened.log" || fail "no tune of the folder was read"

# --- The Playlist source: an .m3u chosen with "Open".
step "the Playlist source"
: >"$work/opened.log"
choose_item "${mode_list[@]}" 1 0     # "Playlist"
sleep 1.5
click_at "${open_button[@]}"
sleep 1.5
wait_active . 10 || fail "no open dialog for the playlist"
keys ctrl+a
type_text "$work/list.m3u"
keys Return
sleep 1
[ "$(settings_word 4)" = 0 ] || fail "Playlist mode not saved at once"
[ "$(settings_source)" = "$work/list.m3u" ] || fail "the playlist was not saved at once: $(settings_source)"
xdotool windowactivate --sync "$main" 2>/dev/null
keys u 2
for _ in $(seq 150); do grep -q "$work/listed/" "$work/opened.log" && break; sleep 0.1; done
grep -q "$work/listed/" "$work/opened.log" || fail "no tune of the playlist was read"

step "close"
xdotool windowactivate --sync "$main" 2>/dev/null
keys alt+F4                           # the window manager's close
for _ in $(seq 50); do kill -0 "$vantro_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$vantro_pid" 2>/dev/null && fail "the program did not end when its window closed"
echo "ok"

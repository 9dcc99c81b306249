#!/usr/bin/env bash
# install_test.sh BUILD_DIR SOURCE_DIR: installs the build into a throw-away prefix and checks
# the layout, the desktop entry, the icons and the manual; then starts the installed program
# (offscreen) from a folder it cannot write and checks that its settings land under
# $XDG_CONFIG_HOME/vantro/ and nowhere in the prefix. Last, an install into a prefix without
# write permission must fail and say so.
set -euo pipefail
build=$1
src=$2
work=$(mktemp -d /tmp/vantro-install.XXXXXX)
pid=
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi
  chmod -R u+w "$work" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
# Waits until process $1 is the program ($2) and catches SIGTERM (its platform is up), at most
# 30 s.
wait_ready() {
  local mask
  for _ in $(seq 300); do
    [ -e "/proc/$1" ] || return 1
    if [ "$(readlink "/proc/$1/exe" 2>/dev/null)" = "$2" ]; then
      mask=$(awk '/^SigCgt:/ {print $2}' "/proc/$1/status" 2>/dev/null)
      [ -n "$mask" ] && (( (16#$mask >> 14) & 1 )) && return 0
    fi
    sleep 0.1
  done
  return 1
}

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log" || {
  cat "$work/install.log" >&2
  fail "cmake --install"
}

for f in bin/vantro bin/tessidex; do
  [ -x "$prefix/$f" ] || fail "$f missing or not executable"
done
for f in share/applications/vantro.desktop share/vantro/ReadMe.htm share/vantro/Cover.bmp \
  share/man/man1/tessidex.1 share/man/man1/vantro.1 \
  share/metainfo/io.github.vantro.vantro.metainfo.xml share/icons/hicolor/scalable/apps/vantro.svg \
  share/icons/hicolor/scalable/apps/vantro-disc.svg; do
  [ -s "$prefix/$f" ] || fail "$f missing or empty"
done

desktop-file-validate "$prefix/share/applications/vantro.desktop" ||
  fail "the desktop entry is not valid"
grep -qx 'Exec=vantro' "$prefix/share/applications/vantro.desktop" || fail "Exec line"
grep -qx 'Icon=vantro' "$prefix/share/applications/vantro.desktop" || fail "Icon line"

# Every size a desktop asks for, as a PNG of exactly that size, for both pictures.
for size in 16 22 24 32 48 64 128 256; do
  for name in vantro vantro-disc; do
    png=$prefix/share/icons/hicolor/${size}x${size}/apps/$name.png
    [ -s "$png" ] || fail "$png missing"
    info=$(file -b "$png")
    case $info in
      "PNG image data, $size x $size,"*) ;;
      *) fail "$png: $info" ;;
    esac
  done
done
# The drawn icon is not blank: fully clear corners around an opaque tile.
alpha=$(convert "$prefix/share/icons/hicolor/48x48/apps/vantro.png" -alpha extract \
  -format '%[fx:minima] %[fx:maxima]' info:)
[ "$alpha" = "0 1" ] || fail "icon alpha range: $alpha"
file -b "$prefix/share/vantro/Cover.bmp" | grep -q '^PC bitmap' || fail "Cover.bmp is no bitmap"
grep -q '<title>' "$prefix/share/vantro/ReadMe.htm" || fail "ReadMe.htm has no title"
for page in tessidex vantro; do
  man --warnings -l "$prefix/share/man/man1/$page.1" >/dev/null 2>"$work/man.err" || true
  [ ! -s "$work/man.err" ] || fail "$page man page warnings: $(cat "$work/man.err")"
done
appstreamcli validate --no-net "$prefix/share/metainfo/io.github.vantro.vantro.metainfo.xml" \
  >"$work/appstream.log" 2>&1 || fail "AppStream metadata: $(cat "$work/appstream.log")"
"$prefix/bin/tessidex" --help | grep -q '^usage: tessidex' || fail "installed tessidex"

# Run the installed program from a folder it cannot write. Root ignores permissions, so as root
# the program runs as nobody.
chmod -R a-w "$prefix"
chmod 755 "$work"
as_user=()
owner=$(id -u)
if [ "$owner" -eq 0 ]; then
  command -v setpriv >/dev/null || fail "setpriv is needed to run as another user"
  nobody=$(id -u nobody)
  as_user=(setpriv --reuid="$nobody" --regid="$(id -g nobody)" --clear-groups)
  owner=$nobody
fi
home=$work/home
config=$work/config
mkdir -p "$home" "$config"
[ "$owner" = "$(id -u)" ] || chown "$owner" "$home" "$config"

# A settings file that skips the first-run greeting: the magic, then a record whose window corner
# the program will save again.
mkdir -p "$config/vantro"
python3 - "$config/vantro/dVantro.dat" <<'PY'
import struct, sys
rec = bytearray(5000)
struct.pack_into('<I', rec, 8, 20)          # PrepareCount
struct.pack_into('<I', rec, 640, 1)         # SavePos
struct.pack_into('<II', rec, 644, 33, 44)   # WindowLeft, WindowTop
for i in range(8): struct.pack_into('<I', rec, 672 + 4 * i, 1)
for i, w in enumerate((150, 150, 250, 60, 30)): struct.pack_into('<I', rec, 732 + 4 * i, w)
for i in range(10): struct.pack_into('<I', rec, 2314 + 4 * i, 1 << i)
struct.pack_into('<I', rec, 2354, 1000)
rec[4000:4008] = b'UNSAVED!'  # in the tail, which a save writes as zeros
open(sys.argv[1], 'wb').write(b'VANT1010' + rec)
PY
[ "$owner" = "$(id -u)" ] || chown -R "$owner" "$config/vantro"

(cd "$work" && exec env -i PATH="$PATH" HOME="$home" XDG_CONFIG_HOME="$config" \
  QT_QPA_PLATFORM=offscreen "${as_user[@]}" "$prefix/bin/vantro") >"$work/vantro.log" 2>&1 &
pid=$!
wait_ready "$pid" "$prefix/bin/vantro" || { cat "$work/vantro.log" >&2; fail "the installed program ended early"; }
sleep 1
# The desktop ending the session: the program saves its settings and ends.
kill -TERM "$pid"
for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$pid" 2>/dev/null; then fail "the program did not end on SIGTERM"; fi
wait "$pid" || true
pid=

settings=$config/vantro/dVantro.dat
[ -f "$settings" ] || fail "no settings under XDG_CONFIG_HOME"
[ "$(stat -c %s "$settings")" = 5008 ] || fail "settings file size $(stat -c %s "$settings")"
! grep -q UNSAVED "$settings" || { ls -li "$config/vantro" >&2; cat "$work/vantro.log" >&2; fail "the settings were not written again"; }
[ "$(head -c 8 "$settings")" = VANT1010 ] || fail "settings magic"
if find "$prefix" -name dVantro.dat | grep -q .; then fail "settings written into the prefix"; fi
if find "$home" -name dVantro.dat | grep -q .; then fail "settings under HOME despite XDG_CONFIG_HOME"; fi

# Without XDG_CONFIG_HOME the settings go to ~/.config/vantro/ (made when missing); a first run
# greets the user with a message box, which the end of the session closes.
(cd "$work" && exec env -i PATH="$PATH" HOME="$home" QT_QPA_PLATFORM=offscreen \
  "${as_user[@]}" "$prefix/bin/vantro") >"$work/vantro2.log" 2>&1 &
pid=$!
wait_ready "$pid" "$prefix/bin/vantro" || true
for _ in $(seq 100); do [ -d "$home/.config/vantro" ] && break; sleep 0.1; done
[ -d "$home/.config/vantro" ] || fail "no ~/.config/vantro made"
kill -TERM "$pid" 2>/dev/null || true
for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -KILL "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
pid=
if find "$prefix" -name dVantro.dat | grep -q .; then fail "settings written into the prefix"; fi

# An install into a prefix that cannot be written fails loudly and leaves nothing behind. Root
# may write anywhere: it installs as nobody when nobody can read the build tree, else into a
# prefix below a plain file, which no one can make.
ro=$work/readonly
mkdir -p "$ro"
chmod 555 "$ro"
installer=()
if [ "${#as_user[@]}" -gt 0 ]; then
  if "${as_user[@]}" test -r "$build/cmake_install.cmake"; then
    installer=("${as_user[@]}" env HOME="$home")
  else
    rmdir "$ro"
    : >"$work/plain"
    ro=$work/plain/prefix
  fi
fi
if "${installer[@]}" cmake --install "$build" --prefix "$ro" >"$work/ro.log" 2>&1; then
  fail "install into a read-only prefix reported success"
fi
grep -qi 'cannot\|permission\|not a directory' "$work/ro.log" || fail "no reason given: $(cat "$work/ro.log")"
if [ -d "$ro" ] && [ -n "$(ls -A "$ro")" ]; then fail "a failed install left files"; fi
echo "install layout and installed start ok"

#!/usr/bin/env bash
# tool_test.sh TESSIDEX: imports a small folder, a playlist and single files with the tool and
# checks the records and the summaries; then the tags command and a settings file.
set -euo pipefail
T=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

music="$dir/Music/The Artist/Best #1 Album"
mkdir -p "$music/sub.mp3"
sox -n -r 22050 -c 1 "$dir/a.wav" synth 0.2 sine 440
lame --quiet -m m -V 9 "$dir/a.wav" "$music/01 Café.mp3"
cp "$music/01 Café.mp3" "$music/02 Second.mp3"
id3v2 -2 -t "Tagged Title" -a "Tagged Artist" "$music/02 Second.mp3"
printf 'not a tune' > "$music/notes.txt"
printf 'x' > "$music/sub.mp3/inner.mp3"

cat_file="$dir/new/cat.tdx"
mkdir -p "$dir/new"
# Made when missing; the folder given with a trailing '/' and relative to the working folder.
out=$(cd "$dir/Music/The Artist" && "$T" import "$cat_file" "Best #1 Album/" --no-recurse)
[ "$out" = "added 2, already there 0, unreadable 0" ] || fail "first import said: $out"
list=$("$T" list "$cat_file")
echo "$list" | grep -qxF "2	$music/01 Café.mp3	01 Café	The Artist	Best #1 Album	0	0	32	1000" ||
  fail "record of the untagged file: $list"
echo "$list" | grep -qxF "3	$music/02 Second.mp3	Tagged Title	Tagged Artist	Best #1 Album	0	0	32	1000" ||
  fail "record of the tagged file: $list"

# Without --no-recurse the subfolders count too; a link back up the tree is not followed twice.
ln -s .. "$music/sub.mp3/up"
out=$("$T" import "$cat_file" "$dir/Music")
[ "$out" = "added 1, already there 2, unreadable 0" ] || fail "recursive import said: $out"
"$T" list "$cat_file" | grep -qF "4	$music/sub.mp3/inner.mp3	" || fail "the subfolder's tune"

# The same folder, a playlist naming one of its files (skipped: its folder holds a "#") and a
# missing file, and a single file.
printf '#EXTM3U\r\n%s\r\n/nowhere/gone.mp3\r\n' "$music/02 Second.mp3" > "$dir/list.m3u"
out=$("$T" import "$cat_file" "$music" "$dir/list.m3u" "$music/01 Café.mp3")
[ "$out" = "added 1, already there 4, unreadable 1" ] || fail "second import said: $out"
"$T" list "$cat_file" | grep -qxF "5	/nowhere/gone.mp3				0	0	32	1000" ||
  fail "the unreadable entry keeps its path and default ratings"

# A source that does not exist is reported; the others are still imported.
if "$T" import "$cat_file" "$dir/none" >/dev/null 2>"$dir/err"; then fail "missing source accepted"; fi
grep -q "no such file or folder" "$dir/err" || fail "missing source message: $(cat "$dir/err")"

# Settings from a file: import value 64, target 500, only mp3 on, Dir -> ID off.
/usr/bin/python3 - "$dir/dVantro.dat" <<'PY'
import struct, sys
rec = bytearray(5000)
def word(off, v): rec[off:off + 4] = struct.pack("<I", v)
word(672, 1)            # TypeFlags: mp3 on, the others off
word(2354, 500)         # TargetValue
word(2358, 64)          # ImportValue
word(2366, 0)           # DirToId
open(sys.argv[1], "wb").write(b"VANT1010" + bytes(rec))
PY
cp "$music/01 Café.mp3" "$music/03 Third.mp3"
cp "$music/01 Café.mp3" "$dir/clip.avi"
out=$("$T" import "$dir/other.tdx" "$music" --settings "$dir/dVantro.dat" --no-recurse)
[ "$out" = "added 3, already there 0, unreadable 0" ] || fail "settings import said: $out"
"$T" list "$dir/other.tdx" | grep -qxF "4	$music/03 Third.mp3	03 Third	No Data	No Data	0	0	64	500" ||
  fail "settings not used: $("$T" list "$dir/other.tdx")"
if "$T" import "$dir/other.tdx" "$music" --settings "$dir/a.wav" 2>/dev/null; then
  fail "a file that is no settings file was accepted"
fi

tags=$("$T" tags "$music/02 Second.mp3" "$dir/clip.avi")
echo "$tags" | grep -qxF "  name	Tagged Title" || fail "tags: $tags"
echo "$tags" | grep -qxF "  artist	Tagged Artist" || fail "tags: $tags"
echo "$tags" | grep -qxF "  type	16" || fail "tags type of clip.avi: $tags"
echo "$tags" | grep -qxF "  lame	yes (start point 540)" || fail "tags lame: $tags"
echo "$tags" | grep -qxF "  gain	none" || fail "tags gain of an untagged file: $tags"
# An ID3v2.3 tag with a popularimeter of 255 and a track gain of -6 dB.
printf 'ID3\x03\x00\x00\x00\x00\x00\x36POPM\x00\x00\x00\x03\x00\x00a\x00\xffTXXX\x00\x00\x00\x1f\x00\x00\x00REPLAYGAIN_TRACK_GAIN\x00-6.00 dB' >"$dir/rated.mp3"
tags=$("$T" tags "$dir/rated.mp3")
echo "$tags" | grep -qxF "  rating	10" || fail "tags rating: $tags"
echo "$tags" | grep -qxF "  gain	-6.00 dB" || fail "tags gain: $tags"
echo "$tags" | grep -qxF "  peak	none" || fail "tags peak: $tags"
if "$T" tags "$dir/none.mp3" >/dev/null 2>&1; then fail "tags of a missing file succeeded"; fi
echo "ok"

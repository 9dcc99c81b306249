#!/usr/bin/env bash
# tag_ratings_test.sh TESSIDEX: ratings other players stored in the files become user 1's rating
# values when the import makes the record; other users, untagged files and records already in
# the catalogue keep theirs, and --no-tag-ratings leaves every file at the import value.
set -euo pipefail
T=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
for tool in sox lame ffmpeg python3; do
  command -v $tool >/dev/null || { echo "SKIP: $tool missing"; exit 77; }
done

m="$dir/m"
mkdir -p "$m"
sox -n -r 22050 -c 1 "$dir/a.wav" synth 0.2 sine 440
lame --quiet -m m -V 9 "$dir/a.wav" "$dir/plain.mp3"
cp "$dir/plain.mp3" "$m/plain.mp3"
# An ID3v2.3 tag of one popularimeter frame (no address, rating 255, no play count) before the
# audio of the plain file.
python3 - "$dir/plain.mp3" "$m/popm.mp3" <<'PY'
import sys
body = b"\0" + bytes([255])
frame = b"POPM" + len(body).to_bytes(4, "big") + b"\0\0" + body
n = len(frame)
size = bytes([(n >> 21) & 127, (n >> 14) & 127, (n >> 7) & 127, n & 127])
audio = open(sys.argv[1], "rb").read()
open(sys.argv[2], "wb").write(b"ID3\3\0\0" + size + frame + audio)
PY
ffmpeg -loglevel error -i "$dir/a.wav" -metadata FMPS_RATING=0.8 "$m/fmps.flac"
ffmpeg -loglevel error -i "$dir/a.wav" -c:a libvorbis -metadata RATING=40 "$m/rating.ogg"
ffmpeg -loglevel error -i "$dir/a.wav" -c:a libvorbis -metadata RATING=0 "$m/zero.ogg"
before=$(cd "$m" && sha256sum ./*)

# The value a record shows for a user: the eighth column of tessidex list.
value() { "$T" list "$1" --user "$3" | awk -F'\t' -v p="$m/$2" '$2 == p { print $8 }'; }

# Named one by one: a single file is added whatever the type options say.
files=("$m/popm.mp3" "$m/fmps.flac" "$m/rating.ogg" "$m/zero.ogg" "$m/plain.mp3")
c="$dir/c.tdx"
out=$("$T" import "$c" "${files[@]}")
echo "$out" | grep -qxF "ratings from tags 3" || fail "summary: $out"
# The first-run rating values are 1, 2, 4 ... 512 for ratings 1 to 10; the import value is 32.
for row in "popm.mp3 512" "fmps.flac 128" "rating.ogg 8" "zero.ogg 32" "plain.mp3 32"; do
  set -- $row
  [ "$(value "$c" "$1" 1)" = "$2" ] || fail "$1: user 1 has $(value "$c" "$1" 1), not $2"
  [ "$(value "$c" "$1" 2)" = 32 ] || fail "$1: user 2 has $(value "$c" "$1" 2)"
done
[ "$(cd "$m" && sha256sum ./*)" = "$before" ] || fail "the import wrote to the files"

# A re-import finds every path there and changes no byte.
cp "$c" "$dir/first.tdx"
out=$("$T" import "$c" "${files[@]}")
[ "$out" = "added 0, already there 5, unreadable 0" ] || fail "re-import said: $out"
cmp -s "$c" "$dir/first.tdx" || fail "the re-import changed the catalogue"

# Switched off, the tags are not asked.
off="$dir/off.tdx"
out=$("$T" import "$off" "${files[@]}" --no-tag-ratings)
[ "$out" = "added 5, already there 0, unreadable 0" ] || fail "import without ratings said: $out"
for f in popm.mp3 fmps.flac rating.ogg; do
  [ "$(value "$off" "$f" 1)" = 32 ] || fail "$f rated with --no-tag-ratings"
done
# Files without a rating make the same bytes either way.
"$T" import "$dir/plain-on.tdx" "$m/plain.mp3" "$m/zero.ogg" >/dev/null
"$T" import "$dir/plain-off.tdx" "$m/plain.mp3" "$m/zero.ogg" --no-tag-ratings >/dev/null
cmp -s "$dir/plain-on.tdx" "$dir/plain-off.tdx" || fail "unrated files gave other bytes"
echo "tag ratings: ok"

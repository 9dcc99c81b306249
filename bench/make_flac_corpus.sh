#!/bin/bash
# make_flac_corpus.sh OUT N: a corpus of N tagged FLAC files for the format-tag benchmark, laid
# out OUT/Artist NN/Album MM/TT Title.flac like the MP3 corpus (10 tunes an album, 5 albums an
# artist). One short FLAC made by sox and ffmpeg, copied per file, Vorbis comments written by
# python3-mutagen: TITLE, ARTIST, ALBUM, COMMENT, and an ENCODER field as ffmpeg leaves it.
set -euo pipefail
OUT=${1:?usage: make_flac_corpus.sh OUT N}
N=${2:?usage: make_flac_corpus.sh OUT N}
[ -e "$OUT" ] && [ -n "$(ls -A "$OUT" 2>/dev/null)" ] && { echo "$OUT exists and is not empty" >&2; exit 1; }
mkdir -p "$OUT"
WAV=$(mktemp --suffix=.wav)
BASE=${WAV%.wav}.flac
trap 'rm -f "$WAV" "$BASE"' EXIT
sox -n -r 22050 -c 1 "$WAV" synth 0.3 sine 440
ffmpeg -loglevel error -y -i "$WAV" -c:a flac "$BASE"

/usr/bin/python3 - "$OUT" "$N" "$BASE" <<'PY'
import os, sys
from multiprocessing import Pool
from mutagen.flac import FLAC

out, n, base = sys.argv[1], int(sys.argv[2]), sys.argv[3]
audio = open(base, "rb").read()

def job(i):
    a, rem = divmod(i, 50)
    m, t = divmod(rem, 10)
    artist, album = f"Artist {a:03d}", f"Album {m:02d}"
    title = f"Title {i:06d}"
    path = os.path.join(out, artist, album, f"{t + 1:02d} {title}.flac")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(audio)
    tags = FLAC(path)
    tags["TITLE"] = title
    tags["ARTIST"] = artist
    tags["ALBUM"] = album
    tags["COMMENT"] = f"flac corpus comment {i}"
    tags.save()

with Pool() as p:
    p.map(job, range(n), chunksize=256)
print(f"files={n}", file=sys.stderr)
PY

#!/usr/bin/env bash
# album_add.sh TESSIDEX CATALOGUE ALBUM RUNS: times adding a new ten-file album to a copy of a
# catalogue, RUNS times. Each run copies the media files of the folder ALBUM (its first ten) into a
# new folder under new names, so that every run adds ten paths the catalogue has not seen, and
# times `tessidex import COPY FOLDER` alone. Prints every run's milliseconds and the median.
set -euo pipefail
tool=${1:?usage: album_add.sh TESSIDEX CATALOGUE ALBUM RUNS}
catalogue=${2:?usage: album_add.sh TESSIDEX CATALOGUE ALBUM RUNS}
album=${3:?usage: album_add.sh TESSIDEX CATALOGUE ALBUM RUNS}
runs=${4:-20}
work=$(mktemp -d "${TMPDIR:-/tmp}/album-add.XXXXXX")
trap 'rm -rf "$work"' EXIT
cp "$catalogue" "$work/catalogue.tdx"
mapfile -t files < <(find "$album" -maxdepth 1 -type f | sort | head -n 10)
[ "${#files[@]}" -eq 10 ] || { echo "$album: needs ten media files" >&2; exit 1; }
times=()
for ((run = 1; run <= runs; run++)); do
  folder="$work/Album $run $RANDOM"
  mkdir "$folder"
  n=0
  for f in "${files[@]}"; do
    n=$((n + 1))
    cp "$f" "$folder/$(printf '%02d' "$n") New tune $run.${f##*.}"
  done
  start=$EPOCHREALTIME
  "$tool" import "$work/catalogue.tdx" "$folder" >/dev/null
  end=$EPOCHREALTIME
  ms=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f", (b - a) * 1000 }')
  times+=("$ms")
  echo "run $run: $ms ms"
done
printf '%s\n' "${times[@]}" | sort -n | awk '{ t[NR] = $1 } END { m = NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2; printf "median of %d runs: %.2f ms\n", NR, m }'

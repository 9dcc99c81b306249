#!/usr/bin/env bash
# command_line_test.sh VANTRO VERSION: the options that print and end do so without a display
# (xcb with no X server would abort at the first window), and a wrong option exits 2 saying why.
set -uo pipefail
vantro=$1
version=$2
fail() { echo "FAIL: $*" >&2; exit 1; }
run() { env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb timeout 20 "$vantro" "$@"; }

out=$(run --help 2>&1) || fail "--help exited $?"
[[ $out == "usage: vantro "* ]] || fail "--help printed: $out"
grep -q -- '--version' <<<"$out" || fail "--help does not name --version"
out=$(run -h /s 2>&1) || fail "-h exited $?"
[[ $out == "usage: vantro "* ]] || fail "-h printed: $out"
out=$(run --version 2>&1) || fail "--version exited $?"
[ "$out" = "vantro $version" ] || fail "--version printed: $out"

for bad in --bogus --help=x; do
  err=$(run "$bad" 2>&1 >/dev/null)
  code=$?
  [ "$code" = 2 ] || fail "$bad exited $code"
  grep -q "^vantro: .*'--" <<<"$err" || fail "$bad said: $err"
done
echo "command line ok"

#!/usr/bin/env bash
# The layering check: the real tree passes, and each kind of fault in a small tree fails it.
set -u
check=${1:?usage: check_includes_test.sh CHECK SOURCE_ROOT}
src=${2:?}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0

if ! "$check" "$src"; then
  echo "the source tree itself breaks the layering"; fail=1
fi

# tree NAME FILE LINE: a two-folder tree whose FILE holds LINE; prints the check's exit status.
tree() {
  local dir=$work/$1
  mkdir -p "$dir/core" "$dir/app" "$dir/platform" "$dir/store" "$dir/catalogue" \
    "$dir/tests/store" "$dir/tests/catalogue" "$dir/tests/support" "$dir/bench"
  echo '#include "core/app_state.h"' > "$dir/app/startup.cpp"
  echo '#include "store/store.h"' > "$dir/catalogue/import.cpp"
  mkdir -p "$(dirname "$dir/$2")"
  echo "$3" > "$dir/$2"
  "$check" "$dir" 2>/dev/null
  echo $?
}

expect() {  # expect STATUS NAME FILE LINE
  local got
  got=$(tree "$2" "$3" "$4")
  if [ "$got" != "$1" ]; then
    echo "case $2: '$4' in $3 gave status $got, expected $1"; fail=1
  fi
}

expect 0 downward   core/settings.cpp      '#include "platform/platform.h"'
expect 0 same       app/main.cpp           '#include "app/startup.h"'
expect 0 system     core/ids.cpp           '#include <vector>'
expect 1 upward     core/settings.cpp      '#include "app/startup.h"'
expect 1 sideways   store/store.cpp        '#include "platform/platform.h"'
expect 1 sibling    platform/platform.cpp  '#include "store/store.h"'
expect 1 qt         catalogue/tags.cpp     '#include <QString>'
expect 1 qtmodule   core/settings.cpp      '#include <QtCore/QFile>'
expect 1 gstreamer  app/startup.cpp        '#include <gst/gst.h>'
expect 0 qtinplat   platform/qt_window.cpp '#include <QWidget>'
expect 0 linked     app/CMakeLists.txt     'vantro_library(vantro_app vantro_core vantro_platform)'
expect 1 unlinked   app/CMakeLists.txt     'vantro_library(vantro_app vantro_platform)'

# units NAME STATUS FILE=LINE...: a one-folder tree of the given files (each with its line, "-"
# for none); the check must give STATUS.
units() {
  local name=$1 dir=$work/$1 want=$2 got entry
  shift 2
  mkdir -p "$dir/app"
  for entry in "$@"; do
    local line=${entry#*=}
    [ "$line" = "-" ] && line=""
    echo "$line" > "$dir/app/${entry%%=*}"
  done
  "$check" "$dir" 2>/dev/null
  got=$?
  if [ "$got" != "$want" ]; then
    echo "case $name gave status $got, expected $want"; fail=1
  fi
}

units pair 1 a.h=- a.cpp='#include "app/b.h"' b.h=- b.cpp='#include "app/a.h"'
units angled 1 a.h=- a.cpp='#include <app/b.h>' b.h=- b.cpp='#include "app/a.h"'
units chain 0 a.h=- a.cpp='#include "app/b.h"' b.h=- b.cpp='#include "app/c.h"' c.h=- c.cpp=-
units ring 1 a.h=- a.cpp='#include "app/b.h"' b.h=- b.cpp='#include "app/c.h"' \
  c.h=- c.cpp='#include "app/a.h"'
# A header of shared declarations without a source passes on what it includes.
units shared 0 a.h=- a.cpp='#include "app/shared.h"' b.h=- b.cpp='#include "app/a.h"' \
  shared.h='#include "app/a.h"'
units hidden 1 a.h=- a.cpp='#include "app/shared.h"' b.h=- b.cpp='#include "app/a.h"' \
  shared.h='#include "app/b.h"'
units self 0 a.h=- a.cpp='#include "app/a.h"'

expect 1 angled     core/settings.cpp      '#include <app/startup.h>'
expect 1 angledside store/store.cpp        '#include <platform/platform.h>'
expect 0 angleddown app/startup.cpp        '#include <store/store.h>'

# Tests: the layer under test and below, their own folder, and the test support.
expect 0 testdown   tests/catalogue/import_test.cpp '#include "store/store.h"'
expect 0 testsame   tests/store/slots_test.cpp      '#include "store/store.h"'
expect 0 support    tests/store/slots_test.cpp      '#include "tests/support/catalogue_maker.h"'
expect 0 ownfolder  tests/store/slots_test.cpp      '#include "tests/store/store_fixture.h"'
expect 0 qtintest   tests/catalogue/qt_test.cpp     '#include <QWidget>'
expect 0 supportup  tests/support/maker.h           '#include "app/startup.h"'
expect 1 testup     tests/store/slots_test.cpp      '#include "catalogue/import.h"'
expect 1 testangled tests/store/slots_test.cpp      '#include <core/app_state.h>'
expect 1 testside   tests/store/slots_test.cpp      '#include "platform/platform.h"'
expect 1 othertest  tests/store/slots_test.cpp      '#include "tests/catalogue/fixture.h"'
expect 1 nolayer    tests/unknown/a_test.cpp        '#include "store/store.h"'

# Benchmarks: what they measure (by name) and below; an unnamed benchmark is a fault.
expect 0 benchdown  bench/store_bench.cpp  '#include "catalogue/tune_schema.h"'
expect 1 benchup    bench/import_bench.cpp '#include <app/startup.h>'
expect 1 benchnew   bench/new_bench.cpp    '#include "store/store.h"'

exit $fail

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
  mkdir -p "$dir/core" "$dir/app" "$dir/platform" "$dir/store" "$dir/catalogue"
  echo '#include "core/app_state.h"' > "$dir/app/startup.cpp"
  echo '#include "store/store.h"' > "$dir/catalogue/import.cpp"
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

exit $fail

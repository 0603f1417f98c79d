#!/bin/sh
# Makes docs/screenshots/upload-window-en.png, upload-window-ko.png,
# download-window-en.png and download-window-ko.png, then (make-transfer-shots.sh)
# the windows mid-transfer and their dialogs.
# Usage: tests/app/make-module-window-shots.sh BUILD_DIR (as root: the
# windows open the product's fixed channel names, so each shot runs in a
# private mount and network namespace with its own /dev/shm and HOME).
# Needs xvfb-run, ImageMagick's import and a Hangul font (fonts-lexi-gulim).
# There is no window manager, so the shots have no frame.
set -eu
build=${1:?build directory}
here=$(cd "$(dirname "$0")" && pwd)
out=$(cd "$here/../.." && pwd)/docs/screenshots
tool="$build/tests/app/module_window_shot"
[ -x "$tool" ] || { echo "build the module_window_shot target first" >&2; exit 1; }
mkdir -p "$out"

for product in upload download; do
  for lang in en ko; do
    unshare -m -n -- sh -c '
      mount -t tmpfs tmpfs /dev/shm
      HOME=$(mktemp -d); export HOME
      LANG=C.UTF-8 xvfb-run -a -s "-screen 0 1280x1024x24" "$1" "$2" "$3" "$4"
      rm -rf "$HOME"
    ' sh "$tool" "$product" "$lang" "$out/$product-window-$lang.png"
  done
done

# The same windows at work, driven for real (needs quenmodule, quen-host and
# quen-server in the same build directory).
if [ -x "$build/src/app/quenmodule" ] && [ -x "$build/tools/quen-host/quen-host" ] &&
   [ -x "$build/tools/quen-server/quen-server" ]; then
  "$here/make-transfer-shots.sh" "$build"
else
  echo "skipping the transfer shots: build quenmodule, quen-host and quen-server first" >&2
fi

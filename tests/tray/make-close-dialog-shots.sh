#!/bin/sh
# Makes docs/screenshots/close-dialog-en.png and close-dialog-ko.png.
# Usage: tests/tray/make-close-dialog-shots.sh BUILD_DIR
# Needs xvfb-run, xdotool, ImageMagick's import and a Hangul font
# (fonts-lexi-gulim). There is no window manager, so the shot has no frame.
set -eu
build=${1:?build directory}
here=$(cd "$(dirname "$0")" && pwd)
out=$(cd "$here/../.." && pwd)/docs/screenshots
tool="$build/tests/tray/close_dialog_shot"
[ -x "$tool" ] || { echo "build the close_dialog_shot target first" >&2; exit 1; }
mkdir -p "$out"

for lang in en ko; do
  LANG=C.UTF-8 xvfb-run -a -s "-screen 0 1280x1024x24" sh -c '
    tool=$1; shot=$2; lang=$3
    fifo=$(mktemp -u); mkfifo "$fifo"
    "$tool" "$lang" >"$fifo" &
    pid=$!
    read line <"$fifo"; rm -f "$fifo"
    wid=$(xdotool search --sync --onlyvisible --pid "$pid" | head -n1)
    sleep 1  # let the dialog finish painting
    /usr/bin/import -window "$wid" "$shot"
    kill "$pid"; wait "$pid" 2>/dev/null || true
  ' sh "$tool" "$out/close-dialog-$lang.png" "$lang"
  echo "wrote $out/close-dialog-$lang.png"
done

#!/usr/bin/env bash
# Screenshots of the Windows module at work under Wine, for
# docs/screenshots/windows/: the upload window mid-transfer and the download
# window's existing-file question, the close question and the network-error
# dialog, in English and Korean. Needs the builds
# of scripts/test-windows (build/win-ARCH/project, build/linux-server).
#
#   tests/app/make-windows-shots.sh [--arch i686|x86_64] [--scale 150]
#
# --scale draws at that share of 96 DPI (Wine's LogPixels, 144 for 150 %),
# in a prefix of its own, and adds "-150" to the file names.
set -uo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
arch=i686
scale=100
while [ $# -gt 0 ]; do
  case "$1" in
    --arch) arch=$2; shift ;;
    --scale) scale=$2; shift ;;
    *) echo "usage: $0 [--arch i686|x86_64] [--scale PERCENT]" >&2; exit 2 ;;
  esac
  shift
done
suffix=
[ "$scale" = 100 ] || suffix=-$scale
out=$root/docs/screenshots/windows
module=$root/build/win-$arch/project/src/app/quenmodule.exe
host=$root/build/win-$arch/project/tools/quen-host/quen-host.exe
host_windows=$root/build/win-$arch/project/tests/app/module_host_windows.exe
server=$root/build/linux-server/tools/quen-server/quen-server
wine_run=$root/scripts/wine-run
export WINEPREFIX=${WINEPREFIX:-$root/build/wine$suffix}
export WINEDEBUG=-all
work=$(mktemp -d /tmp/quen-windows-shots.XXXXXX)
pids=()
cleanup() {
  /usr/lib/wine/wineserver -k 2>/dev/null
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
winpath() { printf 'Z:%s' "${1//\//\\}"; }
json() {
  local s=${1//\\/\\\\}
  printf '"%s"' "${s//\"/\\\"}"
}

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=:$(head -n 1 "$work/display")
"$wine_run" cmd /c exit >/dev/null 2>&1
printf '%s\r\n' 'Windows Registry Editor Version 5.00' '' \
  '[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]' \
  '"Tahoma"="LexiGulim"' '"MS Shell Dlg"="LexiGulim"' '"MS Shell Dlg 2"="LexiGulim"' \
  '' '[HKEY_CURRENT_USER\Control Panel\Desktop]' \
  "\"LogPixels\"=dword:$(printf %08x $((96 * scale / 100)))" >"$work/fonts.reg"
"$wine_run" regedit /S "$(winpath "$work/fonts.reg")" >/dev/null 2>&1
# The new resolution holds from the next start of the prefix's programs.
/usr/lib/wine/wineserver -k 2>/dev/null
"$wine_run" cmd /c exit >/dev/null 2>&1

mkdir -p "$work/files" "$work/src" "$work/save"
head -c 41943040 /dev/urandom >"$work/src/holiday-video.mp4"
head -c 2097152 /dev/urandom >"$work/src/report.pdf"
head -c 1048576 /dev/urandom >"$work/files/manual.pdf"
cp "$work/files/manual.pdf" "$work/save/manual.pdf"
"$server" --root "$work/store" --files "$work/files" >"$work/server.out" 2>&1 &
pids+=($!)
for _ in $(seq 100); do grep -q listening "$work/server.out" && break; sleep 0.1; done
port=$(sed -n 's/.*:\([0-9]*\)$/\1/p' "$work/server.out" | head -n 1)
base=http://127.0.0.1:$port

# shoot NAME WAIT-FOR-LINE [CONVERT-ARGS...]: after the host printed the
# line, the screen, trimmed to what is drawn.
shoot() {
  for _ in $(seq 300); do
    grep -q "$2" "$work/host.raw" 2>/dev/null && break
    sleep 0.1
  done
  sleep 3
  import -window root "$work/$1.png"
  convert "$work/$1.png" "${@:3}" -trim +repage "$out/$1.png"
  echo "made $out/$1.png"
}

for lang in en ko; do
  start=Start
  [ "$lang" = ko ] && start=전송시작
  # Each piece answered after a while, so the window shows a file moving.
  {
    printf '{"product":"QuenUL","property":[{"UploadDataSize":"262144","FileBufferSize":"8192",'
    printf '"CompleteURL":%s,"VelaCloseMode":"2"}],"files":[' "$(json "$base/report")"
    sep=
    for f in holiday-video.mp4 report.pdf; do
      printf '%s{"url":%s,"action":"upload","path":%s,"size":"%s","cookie":"","charset":"UTF-8","target_path":"/in"}' \
        "$sep" "$(json "$base/~delay_ms=150/upload")" "$(json "$(winpath "$work/src/$f")")" \
        "$(stat -c %s "$work/src/$f")"
      sep=,
    done
    printf ']}'
  } >"$work/upload.json"
  "$wine_run" "$host" --module "$(winpath "$module")" --timeout 60000 --product QuenUL --lang $lang \
    launch-args wait-status job "$(winpath "$work/upload.json")" press "$start" sleep 9000 term wait-exit \
    >"$work/host.raw" 2>&1 &
  hp=$!
  shoot upload-transfer-$lang$suffix pressed=
  wait $hp

  {
    printf '{"product":"QuenDL","property":[{"DownloadReadBlockSize":"65536","FileBufferSize":"8192",'
    printf '"DownloadCompleteURL":%s,"VelaCloseMode":"2","SetFolder":%s}],"files":[' \
      "$(json "$base/report")" "$(json "$(winpath "$work/save")")"
    printf '{"url":%s,"name":"manual.pdf","size":"%s","cookie":"","charset":"UTF-8"}]}' \
      "$(json "$base/files/manual.pdf")" "$(stat -c %s "$work/files/manual.pdf")"
  } >"$work/download.json"
  "$wine_run" "$host" --module "$(winpath "$module")" --timeout 60000 --product QuenDL --lang $lang \
    launch-args wait-status job "$(winpath "$work/download.json")" press "$start" sleep 6000 term wait-exit \
    >"$work/host.raw" 2>&1 &
  hp=$!
  # The window stands apart from Wine's tray strip in the top left corner.
  shoot download-existing-file-$lang$suffix pressed= -fill black -draw "rectangle 0,0 $((200 * scale / 100)),$((50 * scale / 100))"
  wait $hp

  # The close question, as the close box asks it (nobody answers it here).
  rm -f "$work/host-in"
  mkfifo "$work/host-in"
  "$wine_run" "$host_windows" QuenDL $lang <"$work/host-in" >"$work/host.raw" 2>&1 &
  hp=$!
  exec 7>"$work/host-in"
  for _ in $(seq 300); do grep -q '^port:' "$work/host.raw" 2>/dev/null && break; sleep 0.1; done
  echo closebox >&7
  shoot close-dialog-$lang$suffix 'close box asked' -fill black -draw "rectangle 0,0 $((200 * scale / 100)),$((50 * scale / 100))"
  exec 7>&-
  /usr/lib/wine/wineserver -k 2>/dev/null
  wait $hp 2>/dev/null

  # The network-error dialog: the only file's server does not answer.
  {
    printf '{"product":"QuenDL","property":[{"DownloadReadBlockSize":"65536","FileBufferSize":"8192",'
    printf '"DownloadCompleteURL":"","VelaCloseMode":"2","SetFolder":%s}],"files":[' "$(json "$(winpath "$work/save")")"
    printf '{"url":"http://127.0.0.1:9/files/gone.pdf","name":"gone.pdf","size":"1000","cookie":"","charset":"UTF-8"}]}'
  } >"$work/unreachable.json"
  "$wine_run" "$host" --module "$(winpath "$module")" --timeout 60000 --product QuenDL --lang $lang \
    launch-args wait-status job "$(winpath "$work/unreachable.json")" press "$start" sleep 6000 kill \
    >"$work/host.raw" 2>&1 &
  hp=$!
  shoot network-error-$lang$suffix pressed= -fill black -draw "rectangle 0,0 $((200 * scale / 100)),$((50 * scale / 100))"
  wait $hp
  /usr/lib/wine/wineserver -k 2>/dev/null
done

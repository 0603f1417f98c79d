#!/usr/bin/env bash
# Makes the screenshots of real transfers in docs/screenshots/, in English
# and Korean (LANG: -en / -ko):
#   upload-transfer-LANG.png       the upload window mid-transfer (gauges,
#                                  rate, time left; quen-server answers each
#                                  1 MiB piece after 250 ms)
#   upload-network-error-LANG.png  the network-error dialog over it (the
#                                  server cuts one piece of the big file)
#   download-transfer-LANG.png     the download window mid-transfer (the big
#                                  file over a line slowed per 64 KiB chunk)
#   download-existing-file-LANG.png the existing-file dialog over it
# The real module is driven by quen-host (Start pressed by its label)
# against quen-server on loopback, under Xvfb without a window manager (no
# frames), in private names and ports when run as root.
# Usage: tests/app/make-transfer-shots.sh [BUILD_DIR] (default build/release;
# it needs the targets quenmodule, quen-host and quen-server).
# Needs xvfb-run, xdotool, ImageMagick's import and a Hangul font.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$top/build/release}" && pwd)

if [ "${QUEN_PRIVATE_STAGE:-}" != inside ]; then
  for t in src/app/quenmodule tools/quen-host/quen-host tools/quen-server/quen-server; do
    [ -x "$build/$t" ] || { echo "build $t in $build first" >&2; exit 1; }
  done
  QUEN_XVFB=1 exec "$top/scripts/private-desktop" "$0" "$build"
fi

host=$build/tools/quen-host/quen-host
module=$build/src/app/quenmodule
server=$build/tools/quen-server/quen-server
out=$top/docs/screenshots
mkdir -p "$out"
work=$(mktemp -d /tmp/quen-shots-XXXXXX)
home=$work/home
mkdir -p "$home"
export XDG_CONFIG_HOME=$home/.config LANG=C.UTF-8
server_pid=
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

src=$work/files
mkdir -p "$src" "$work/store"
head -c 314572 /dev/urandom >"$src/report.pdf"
head -c 1572864 /dev/urandom >"$src/여름 사진.jpg"
head -c $((64 << 20)) /dev/urandom >"$src/big.bin"
head -c 20480 /dev/urandom >"$src/notes.txt"

"$server" --port 0 --root "$work/store" --files "$src" >"$work/server.out" 2>&1 &
server_pid=$!
for _ in $(seq 100); do grep -q '^listening on' "$work/server.out" 2>/dev/null && break; sleep 0.1; done
base=http://$(sed -n 's/^listening on //p' "$work/server.out" | head -1)

# Writes an upload job (ACTION is the upload URL) or a download job (big.bin
# from BIG_URL into FOLDER) for the four files.
job() {  # kind, file, action or folder, big url
  python3 - "$@" "$base" "$src" <<'PY'
import json, os, sys, urllib.parse
kind, path, where, big, base, src = sys.argv[1:7]
names = ["report.pdf", "여름 사진.jpg", "big.bin", "notes.txt"]
size = lambda n: str(os.path.getsize(os.path.join(src, n)))
if kind == "upload":
    job = {"product": "QuenUL",
           "property": [{"Resume": "false", "UploadDataSize": "1048576", "FileBufferSize": "65536",
                         "useragent": "quen shots", "ProgramTitle": "", "CompleteURL": base + "/report",
                         "VelaCloseMode": "2"}],
           "files": [{"url": base + "/page.html", "action": where, "path": os.path.join(src, n), "size": size(n),
                      "cookie": "", "charset": "UTF-8", "target_path": "/shots"} for n in names]}
else:
    job = {"product": "QuenDL",
           "property": [{"DownloadReadBlockSize": "65536", "FileBufferSize": "65536", "useragent": "quen shots",
                         "UseFileSizeQueryString": False, "ProgramTitle": "", "DownloadCompleteURL": base + "/report",
                         "VelaAutoClose": False, "VelaCloseMode": "2", "SetFolder": where}],
           "files": [{"url": big if n == "big.bin" else base + "/files/" + urllib.parse.quote(n), "name": n,
                      "size": size(n), "cookie": "", "charset": "UTF-8"} for n in names]}
with open(path, "w", encoding="utf-8") as f:
    json.dump(job, f, ensure_ascii=False)
PY
}

# Saves the screen area covering every visible window of the module (the
# window and the dialog over it).
shoot_module() {  # pid, file
  local box
  box=$(for w in $(xdotool search --onlyvisible --pid "$1" 2>/dev/null); do
          xdotool getwindowgeometry --shell "$w" 2>/dev/null | tr '\n' ' '; echo
        done | awk '{ for (i = 1; i <= NF; i++) { split($i, kv, "="); v[kv[1]] = kv[2] }
                      if (v["WIDTH"] < 50) next
                      if (!n++ || v["X"] < x0) x0 = v["X"]; if (n == 1 || v["Y"] < y0) y0 = v["Y"]
                      if (v["X"] + v["WIDTH"] > x1) x1 = v["X"] + v["WIDTH"]
                      if (v["Y"] + v["HEIGHT"] > y1) y1 = v["Y"] + v["HEIGHT"] }
                    END { if (n) printf "%dx%d+%d+%d", x1 - x0, y1 - y0, x0, y0 }')
  [ -n "$box" ] || { echo "no window of $1 to shoot" >&2; return 1; }
  import -window root -crop "$box" +repage "$2"
}

# Runs quen-host in the background until the module ends; prints its log name.
start_host() {  # log, args...
  local log=$1
  shift
  "$host" --module "$module" --home "$home" --timeout 60000 "$@" wait-exit 120000 >"$log" 2>"$log.stderr" &
  echo $! >"$log.pid"
}

# Waits until the log has a line starting with PREFIX.
wait_log() {  # log, prefix
  for _ in $(seq 600); do
    grep -q "^$2" "$1" && return 0
    sleep 0.05
  done
  echo "no $2 in $1:" >&2
  cat "$1" "$1.stderr" >&2
  return 1
}

# Ends the module as a quit (SIGTERM) and waits for its host. A module whose
# network-error dialog has come and gone ignores SIGTERM (reported as a
# fault): it gets SIGKILL after 3 s.
finish() {  # log
  local pid
  pid=$(sed -n 's/^launched=//p' "$1" | head -1)
  if [ -n "$pid" ] && kill -TERM "$pid" 2>/dev/null; then
    for _ in $(seq 30); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null && echo "module $pid ignored SIGTERM: killed" >&2
  fi
  wait "$(cat "$1.pid")" || { echo "quen-host failed:" >&2; cat "$1" >&2; return 1; }
}

module_pid() { sed -n 's/^launched=//p' "$1" | head -1; }


status=0
for lang in en ko; do
  if [ $lang = en ]; then start=Start; give_up=Cancel; error_text="Network Error"; exists_text="already exists"; ask=Ask
  else start=전송시작; give_up="전송 중단"; error_text="네트워크 연결에"; exists_text="파일이 있습니다"; ask=물어보기; fi

  echo "upload window mid-transfer ($lang)"
  job upload "$work/up.json" "$base/~delay_ms=250/upload" ""
  log=$work/up-$lang.log
  start_host "$log" --product QuenUL --lang $lang launch-args wait-status job "$work/up.json" \
    window '^QuenUL\+$' press "$start"
  wait_log "$log" pressed= && sleep 4.5 && shoot_module "$(module_pid "$log")" "$out/upload-transfer-$lang.png" || status=1
  finish "$log" || status=1

  echo "network-error dialog over the upload window ($lang)"
  # Requests to this URL: getFileInfo and one piece for report.pdf, getFileInfo
  # and two for the photo, getFileInfo and 40 pieces of big.bin pass; the
  # 41st piece is cut after 300000 bytes and never answered.
  # (skip and times count per server run and URL: one URL per language)
  job upload "$work/up-cut.json" "$base/~close_after=300000/~skip=46/~times=1/upload/$lang" ""
  log=$work/cut-$lang.log
  start_host "$log" --product QuenUL --lang $lang launch-args wait-status job "$work/up-cut.json" \
    window '^QuenUL\+$' press "$start" wait-label "$error_text" sleep 1500 press "$give_up" \
    wait-enabled "$start" close
  wait_log "$log" label= && sleep 0.4 && shoot_module "$(module_pid "$log")" "$out/upload-network-error-$lang.png" || status=1
  # The host gives up in the dialog and closes the window by its button.
  wait "$(cat "$log.pid")" || { echo "quen-host failed:" >&2; cat "$log" >&2; status=1; }

  echo "download window mid-transfer ($lang)"
  rm -rf "$work/dl" && mkdir -p "$work/dl"
  job download "$work/dl.json" "$work/dl" "$base/~chunk_delay_ms=25/files/big.bin"
  log=$work/dl-$lang.log
  start_host "$log" --product QuenDL --lang $lang launch-args wait-status job "$work/dl.json" \
    window '^QuenDL\+$' press "$start"
  wait_log "$log" pressed= && sleep 4.5 && shoot_module "$(module_pid "$log")" "$out/download-transfer-$lang.png" || status=1
  finish "$log" || status=1

  echo "existing-file dialog ($lang)"
  rm -rf "$work/dl" && mkdir -p "$work/dl"
  head -c 123456 /dev/urandom >"$work/dl/report.pdf"
  touch -d "2026-11-02 11:07:00" "$work/dl/report.pdf"
  job download "$work/dl.json" "$work/dl" "$base/files/big.bin"
  log=$work/ex-$lang.log
  start_host "$log" --product QuenDL --lang $lang launch-args wait-status job "$work/dl.json" \
    window '^QuenDL\+$' select "$ask" press "$start" wait-label "$exists_text"
  wait_log "$log" label= && sleep 0.5 && shoot_module "$(module_pid "$log")" "$out/download-existing-file-$lang.png" || status=1
  finish "$log" || status=1
done
[ $status = 0 ] && echo "screenshots in $out" || echo "some screenshots failed" >&2
exit $status

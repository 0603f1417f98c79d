#!/usr/bin/env bash
# Loopback HTTP throughput of the module's client alone against curl, both
# talking to quen-server in the same run: a 1 GiB download (64 KiB blocks).
# Uploads are measured through the real module by bench/module_transfer.
# Prints wall and CPU time of each and the throughput ratio (module / curl;
# the goal is at least 0.9).
# Release build in build/bench-release. Not run by the tests.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${QUEN_BENCH_BUILD:-build/bench-release}
size=${QUEN_BENCH_BYTES:-1073741824}
runs=${QUEN_BENCH_RUNS:-2}   # each side runs this often, alternating; the best counts

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target quen-server quen_net quen_os >/dev/null
client="$build/bench/http_bench_client"
mkdir -p "$build/bench"
g++ -std=c++17 -O2 -Isrc bench/http_bench_client.cpp \
    "$build/src/net/libquen_net.a" "$build/src/os/libquen_os.a" \
    $(wx-config --cxxflags --libs base) -lssl -lcrypto -lpthread -lrt -o "$client"

work=$(mktemp -d /tmp/quen-http-bench-XXXXXX)
server_pid=
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/store"
"$build/tools/quen-server/quen-server" --port 0 --root "$work/store" >"$work/server.out" 2>&1 &
server_pid=$!
for _ in $(seq 100); do grep -q '^listening on' "$work/server.out" 2>/dev/null && break; sleep 0.1; done
addr=$(sed -n 's/^listening on //p' "$work/server.out" | head -1)
[ -n "$addr" ] || { echo "quen-server did not start"; cat "$work/server.out"; exit 1; }
base="http://$addr"

# Runs a command, prints "wall user sys" seconds.
measure() {
  /usr/bin/time -f '%e %U %S' -o "$work/time" "$@" >/dev/null
  cat "$work/time"
}

# Keeps the fastest of "wall user sys" lines.
best() {
  local cur=$1 new=$2
  if [ -z "$cur" ] || awk -v a="$new" -v b="$cur" 'BEGIN { split(a, x, " "); split(b, y, " "); exit !(x[1] < y[1]) }'; then
    echo "$new"
  else
    echo "$cur"
  fi
}

report() {  # label, bytes, "wall user sys" of ours, of curl
  local label=$1 bytes=$2 ours=$3 theirs=$4
  awk -v l="$label" -v b="$bytes" -v o="$ours" -v t="$theirs" 'BEGIN {
    split(o, a, " "); split(t, c, " ");
    ow = a[1] > 0 ? a[1] : 0.001; cw = c[1] > 0 ? c[1] : 0.001;
    printf "%s: module %.1f MiB/s (cpu %.2fs)  curl %.1f MiB/s (cpu %.2fs)  ratio %.2f\n",
      l, b / ow / 1048576, a[2] + a[3], b / cw / 1048576, c[2] + c[3], cw / ow }'
}

echo "download of $size bytes from $base/gen/$size"
ours= theirs=
for _ in $(seq "$runs"); do
  ours=$(best "$ours" "$(measure "$client" download "$base/gen/$size")")
  theirs=$(best "$theirs" "$(measure curl -s -o /dev/null "$base/gen/$size")")
done
report download "$size" "$ours" "$theirs"

#!/usr/bin/env bash
# A demonstration without a station: builds Zentor and its simulators, starts zentor-hostsim
# playing a short cart list over loopback TCP and zentor-rdssim as the RDS encoder, prepares a
# demo home folder and runs Zentor on it. Stop with Ctrl+C (or close the window).
#
#   ZENTOR_DEMO_HOME  demo home folder (default: ~/zentor-demo)
#   DEMO_INTERVAL_MS  pause between played carts (default 5000)
#   DEMO_TEXT_PORT, DEMO_XFR_PORT, DEMO_RDS_PORT  loopback ports (5390, 6000, 10001)
# Further arguments go to zentor (for example --headless).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZENTOR_BUILD_TESTS=OFF -DZENTOR_BUILD_BENCH=OFF
cmake --build build --parallel "$(nproc)" --target zentor zentor-hostsim zentor-rdssim zentor-demoseed

home="${ZENTOR_DEMO_HOME:-$HOME/zentor-demo}"
interval="${DEMO_INTERVAL_MS:-5000}"
text_port="${DEMO_TEXT_PORT:-5390}"
xfr_port="${DEMO_XFR_PORT:-6000}"
rds_port="${DEMO_RDS_PORT:-10001}"

build/tools/demoseed/zentor-demoseed "$home" "$text_port" "$xfr_port" "$rds_port"
# What the host offers in the remote files window.
mkdir -p "$home/host-files/LOGS" "$home/host-files/AUDIT"
for day in 1 2 3; do
    d="$(date -d "-$day day" +%m%d)"
    printf 'Log of day %s\r\n' "$d" > "$home/host-files/LOGS/$d.LOG"
    printf 'Audit of day %s\r\n' "$d" > "$home/host-files/AUDIT/$d.ADT"
done

pids=()
cleanup() {
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    wait 2>/dev/null || true
}
trap cleanup EXIT INT TERM

build/tools/rdssim/zentor-rdssim --port "$rds_port" --model 2 >"$home/rdssim.log" 2>&1 &
pids+=($!)
build/tools/hostsim/zentor-hostsim --text-port "$text_port" --xfr-port "$xfr_port" \
    --files "$home/host-files" --chat-bot PRODUCER \
    --carts M001,J001,M002,M003,P001,M004,M005,J002,M006,M007,M008,M009,M010,M011,M012 \
    --interval "$interval" >"$home/hostsim.log" 2>&1 &
pids+=($!)
sleep 1
for pid in "${pids[@]}"; do
    if ! kill -0 "$pid" 2>/dev/null; then
        echo "A simulator did not start; see $home/hostsim.log and $home/rdssim.log" >&2
        exit 1
    fi
done

cat <<INFO
Zentor demo
  home folder   $home
  billboards    $home/billboards/Post.txt and $home/billboards/nowplaying.xml
  as-run log    $home/$(date +%Y%m%d)_Zentor_Log.Txt
  app log       $home/ZentorAppInfo.txt
  encoder       $home/rdssim.log (what the RDS encoder received)
A cart plays every $((interval / 1000)) s. Watch with: watch -n1 cat $home/billboards/Post.txt
Chat Dialog: user PRODUCER answers. Remote Files: Refresh List, then Download a file.
INFO

build/apps/zentor/zentor --home "$home" "$@"

#!/usr/bin/env bash
# Takes docs/zentor-main-window.png: the demo (see run-demo.sh) on a virtual X display, a few
# carts into the run. Needs a build in BUILD_DIR (default: build) with zentor, the simulators
# and zentor-demoseed.
set -euo pipefail
cd "$(dirname "$0")/.."

export DEBIAN_FRONTEND=noninteractive
need=()
command -v xvfb-run >/dev/null || need+=(xvfb xauth)
command -v xwd >/dev/null || need+=(x11-apps)
command -v pnmtopng >/dev/null || need+=(netpbm)
if ((${#need[@]})); then
    apt-get update -q && apt-get install -y -q --no-install-recommends "${need[@]}"
fi

build="${BUILD_DIR:-build}"
home="$(mktemp -d)"
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$home"' EXIT

"$build/tools/demoseed/zentor-demoseed" "$home" 25390 26000 30001
"$build/tools/rdssim/zentor-rdssim" --port 30001 --model 2 >/dev/null 2>&1 &
"$build/tools/hostsim/zentor-hostsim" --text-port 25390 --xfr-port 26000 --carts M001,J001,M004 --interval 2000 \
    >/dev/null 2>&1 &
sleep 1

xvfb-run -a -s "-screen 0 1024x720x24" bash -c "
    '$build/apps/zentor/zentor' --home '$home' &
    sleep 12
    xwd -root -silent | xwdtopnm 2>/dev/null | pnmtopng > docs/zentor-main-window.png
    kill -TERM %1; wait
"
echo "docs/zentor-main-window.png written"

#!/usr/bin/env bash
# Takes docs/zentor-main-window.png (the demo of run-demo.sh on a virtual X display, a few carts
# into the run), the pictures of Zentor's windows (main window in both host modes, chat, remote
# files, music maintenance, About; taken by zentor-shots against zentor-hostsim),
# docs/zentor-prefs-*.png (every page of the preferences of the demo station, the FTP settings (FTP and SFTP)
# dialog and the two editors) and
# docs/ranvue-grouped-by-hour.png (a day of as-run entries grouped by hour).
# Needs a build in BUILD_DIR (default: build) with zentor, ranvue, the simulators,
# zentor-demoseed, zentor-shots and zentor-prefshots.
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

# The windows one by one, on a home of their own: hostsim serves files and answers chat.
shots="$(mktemp -d)"
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$home" "$shots"' EXIT
"$build/tools/demoseed/zentor-demoseed" "$shots" 25391 26001 30002
mkdir -p "$shots/host-files/LOGS" "$shots/host-files/AUDIT"
for d in 1209 1210 1211; do
    printf 'Log of day %s\r\n' "$d" > "$shots/host-files/LOGS/$d.LOG"
    printf 'Audit of day %s\r\n' "$d" > "$shots/host-files/AUDIT/$d.ADT"
done
head -c 5500 /dev/zero > "$shots/host-files/CMINVZZ.DAT"
"$build/tools/rdssim/zentor-rdssim" --port 30002 --model 2 >/dev/null 2>&1 &
"$build/tools/hostsim/zentor-hostsim" --text-port 25391 --xfr-port 26001 --files "$shots/host-files" \
    --chat-bot PRODUCER --carts M001,J001,M004 --interval 1500 >/dev/null 2>&1 &
sleep 1
# A sanitizer build would report the display libraries' own leaks at exit.
ASAN_OPTIONS=detect_leaks=0 xvfb-run -a -s "-screen 0 1280x800x24" "$build/tools/shots/zentor-shots" "$shots" docs

# The preferences, on the settings the demo station has now.
# The leak checker of a sanitizer build would fail the script on what the D-Bus library keeps.
ASAN_OPTIONS=detect_leaks=0 xvfb-run -a -s "-screen 0 1024x720x24" "$build/tools/prefshots/zentor-prefshots" "$home" docs

# Ranvue: a day of as-run entries, grouped by hour.
cat > "$home/Ranvue.ini" <<'INI'
[ChildWindows]
State=wsMaximized
INI
printf '[AsRunViewSettings]\r\nGroupColumn=2\r\n' > "$home/RanvueSettings.dat"
python3 - "$home/20261212_Zentor_Log.Txt" <<'PY'
import sys
songs = [("M001", "Baba O'Riley", "The Who"), ("M002", "Heart of Glass", "Blondie"), ("M003", "Dreams", "Fleetwood Mac"),
         ("M004", "Roxanne", "The Police"), ("M005", "Once in a Lifetime", "Talking Heads")]
def field(text, width):
    return text[:width].ljust(width) + " "
with open(sys.argv[1], "w", newline="\r\n") as f:
    for hour in range(6, 12):
        for i in range(4 + hour % 3):
            minute = i * 11
            if i == 2:
                cart, cat, src, msg, det = "J001", "JINGLE", "AltMsg", "Posted alternate message", "Station ID"
            else:
                cart, title, artist = songs[(hour + i) % len(songs)]
                cat, src, msg, det = "MUSIC", "MusicDB", title, artist
            f.write("2026-12-12 %02d:%02d:%02d.%03d " % (hour, minute, (i * 7) % 60, i * 37) + field(cart, 4) + field(cat, 25)
                    + field(src, 10) + field("OK", 10) + field(msg, 70) + field(det, 70)[:-1] + "\n")
PY
xvfb-run -a -s "-screen 0 1100x640x24" bash -c "
    '$build/apps/ranvue/ranvue' --home '$home' '$home/20261212_Zentor_Log.Txt' &
    sleep 6
    xwd -root -silent | xwdtopnm 2>/dev/null | pnmtopng > docs/ranvue-grouped-by-hour.png
    kill -TERM %1; wait
"
echo "docs/ranvue-grouped-by-hour.png written"

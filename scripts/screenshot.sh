#!/usr/bin/env bash
# Makes docs/screenshot.png: the program under Xvfb, started in a folder of captured images,
# sorted by name, all marked and a new name typed. It runs in a private mount namespace with
# its own /home and /opt, so the picture shows no folder of this machine and the program's
# settings and folders stay out of the user's.
set -euo pipefail
cd "$(dirname "$0")/.."
source_folder=$PWD

if [ -z "${ZEZ_SCREENSHOT_INSIDE:-}" ]; then
  bash scripts/setup.sh xvfb x11-apps netpbm xdotool
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build -j8 --target zezizuvoz >/dev/null
  namespace=(unshare --mount --propagation private)
  [ "$(id -u)" -eq 0 ] || namespace=(unshare --map-root-user --mount --propagation private)
  ZEZ_SCREENSHOT_INSIDE=1 exec "${namespace[@]}" bash "$0"
fi

pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT

mount -t tmpfs tmpfs /home
mount -t tmpfs tmpfs /opt
# A copy of the program with settings beside it that give the window its size.
mkdir -p /opt/zezizuvoz /home/yuki/Pictures/Capture /home/yuki/.config /home/yuki/.cache
cp "$source_folder/build/app/zezizuvoz" "$source_folder/build/app/zezizuvoz-window" /opt/zezizuvoz/
printf '[Position & Size Seting]\nWinPosX=0\nWinPosY=0\nWinPosW=640\nWinPosH=460\nTreeWidth=200\n' \
  >/opt/zezizuvoz/Sekvan.INI
for number in $(seq 12 29); do
  head -c $((number * 4099)) /dev/zero >"/home/yuki/Pictures/Capture/CAP000$number.BMP"
done
runtime=$(mktemp -d)
chmod 700 "$runtime"

display=99
while [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 640x460x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
export DISPLAY=":$display"

(cd /home/yuki && HOME=/home/yuki XDG_RUNTIME_DIR="$runtime" QT_QPA_PLATFORM=xcb \
  exec /opt/zezizuvoz/zezizuvoz Pictures/Capture >/dev/null 2>&1) &
pids+=($!)
for _ in $(seq 100); do
  xwd -name zezizuvoz -silent >/dev/null 2>&1 && break
  sleep 0.1
done
sleep 1
# Places in the window of 640 x 460: the expand mark of the computer node (its drives are this
# machine's), the mark-all button, the new-name field of the first tab. The list comes in name
# order by itself.
xdotool mousemove 29 28 click 1
xdotool mousemove 626 100 click 1
xdotool mousemove 175 304 click 1 type scene
xdotool mousemove 320 230
sleep 0.5
xwd -name zezizuvoz -silent | xwdtopnm 2>/dev/null | pnmtopng >"$source_folder/docs/screenshot.png"
rm -rf "$runtime"
echo "docs/screenshot.png"

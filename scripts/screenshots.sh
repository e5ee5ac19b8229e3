#!/usr/bin/env bash
# Writes a PNG of the login window and of every child window, with the demo register in
# them, into docs/screenshots/: the program is built, started from a scratch folder on an
# X server (Xvfb) with real Chinese fonts, and driven through its menus with xdotool.
# Run it again whenever a window changes.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QUILLON_BUILD_DIR:-$root/build}"
out="$root/docs/screenshots"

if [[ ${1:-} != --inside ]]; then
  bash "$root/scripts/setup.sh"
  # What only the pictures need: the window grabber and the PNG converter.
  need=()
  for tool in xwd:x11-apps xwdtopnm:netpbm; do
    command -v "${tool%%:*}" >/dev/null || need+=("${tool##*:}")
  done
  if [[ ${#need[@]} -gt 0 ]]; then
    as_root=(); [[ $(id -u) -eq 0 ]] || as_root=(sudo)
    DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -q --no-install-recommends "${need[@]}"
  fi
  bash "$root/scripts/build.sh"
  exec xvfb-run -a -s "-screen 0 1280x900x24 -dpi 96" bash "$0" --inside
fi

folder=$(mktemp -d)
trap 'pkill -f "$folder/quillon" 2>/dev/null || true; rm -rf "$folder"' EXIT
cp "$build/bin/quillon" "$folder/"
cp "$root"/data/demo/tbl*.xml "$folder/"
mkdir -p "$out"

wait_for_window() {
  local id
  for _ in $(seq 1 100); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1 || true)
    if [[ -n $id ]]; then echo "$id"; return 0; fi
    sleep 0.1
  done
  echo "screenshots: no window named $1" >&2
  return 1
}
shoot() { # window id, file name
  sleep 0.8 # let the window paint
  xwd -id "$1" -silent | xwdtopnm 2>/dev/null | pnmtopng >"$out/$2.png"
  echo "screenshots: $out/$2.png"
}
keys() { # sends keys to the main window, one after another
  xdotool windowfocus --sync "$main"
  for key in "$@"; do xdotool key "$key"; sleep 0.25; done
}

(cd "$folder" && exec ./quillon >"$folder/run.log" 2>&1) &
login=$(wait_for_window '用户登陆')
xdotool windowfocus --sync "$login"
shoot "$login" login
xdotool type --delay 30 admin
xdotool key Return
main=$(wait_for_window 'XML数据库-Quillon')
shoot "$main" main

keys alt+a m;                         shoot "$main" frmStudent
keys alt+a e;                         shoot "$main" frmFind
keys alt+a Down Down Return;          shoot "$main" frmClass
keys alt+a Down Down Down Return;     shoot "$main" frmSubject
keys alt+b Return;                    shoot "$main" frmExam
# Score query shows a subject once one is chosen: a click on the second in its list.
keys alt+b Down Return
xdotool mousemove --window "$main" 30 84 click 1
shoot "$main" frmViewExam
# Its band chart, a window of its own.
xdotool mousemove --window "$main" 510 73 click 1
chart=$(wait_for_window '分数段分布')
shoot "$chart" frmScoreChart
xdotool windowmove "$chart" 900 620 # out of the main window's way
keys alt+f u;                         shoot "$main" frmUser

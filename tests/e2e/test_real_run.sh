#!/usr/bin/env bash
# Runs the built program for real, as a user starts it: from its own folder holding a copy of
# the shipped tables, on an X server (run under xvfb-run). It types into the login window,
# checks the main window and the remembered name, then uses Re-login from the menu: the run
# must end and a new run of the executable must open its login window; a second login in the
# new run and Exit end the program.
#   test_real_run.sh BIN_DIR SOURCE_DIR      (DISPLAY must be set)
set -euo pipefail
bin=$1
source=$2
[[ -n ${DISPLAY:-} ]] || { echo "FAIL: no DISPLAY (run under xvfb-run)" >&2; exit 1; }
folder=$(mktemp -d)
trap 'pkill -f "$folder/quillon" 2>/dev/null || true; rm -rf "$folder"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cp "$bin/quillon" "$folder/"
cp "$source"/data/tbl*.xml "$folder/"

# Waits until a window whose title contains the text exists; prints its id. A loaded
# machine (the other suites run beside this one) may take seconds to map a first window.
wait_for_window() {
  local title=$1 id
  for _ in $(seq 1 300); do
    id=$(xdotool search --name "$title" 2>/dev/null | head -n 1 || true)
    if [[ -n $id ]]; then echo "$id"; return 0; fi
    sleep 0.1
  done
  return 1
}
wait_until_no_window() {
  for _ in $(seq 1 100); do
    [[ -z $(xdotool search --onlyvisible --name "$1" 2>/dev/null || true) ]] && return 0
    sleep 0.1
  done
  return 1
}
wait_until_gone() {
  local pid=$1
  for _ in $(seq 1 100); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.1
  done
  return 1
}
login() {
  local window=$1 password=$2
  xdotool windowfocus --sync "$window"
  sleep 0.3
  # The login window puts the focus into the password box when a name is remembered.
  xdotool type --delay 30 "$password"
  xdotool key Return
}

(cd "$folder" && exec ./quillon >"$folder/first.log" 2>&1) &
first=$!
window=$(wait_for_window '用户登陆') || { cat "$folder/first.log" >&2; fail "the login window did not open"; }
login "$window" wrong
# The wrong attempt shows its message box, titled with the credit alone; Enter closes it and
# the focus returns to the password.
box=$(wait_for_window '^-设计制作') || fail "a wrong password showed no message"
kill -0 "$first" || fail "a wrong password ended the run"
xdotool windowfocus --sync "$box"
xdotool key Return
wait_until_no_window '^-设计制作' || fail "the message box did not close"
login "$window" admin
main=$(wait_for_window 'XML数据库-Quillon') || fail "the main window did not open after the login"
grep -q '^UserName=admin' "$folder/UserDefault.ini" || fail "the user name was not remembered"

# Chooses a command of the 系统设置 menu by its access key until the run ends; a busy machine
# may swallow the first keys while the menu opens.
choose_system_command() {
  local window=$1 key=$2 pid=$3
  for _ in 1 2 3; do
    xdotool windowfocus --sync "$window"
    sleep 0.3
    xdotool key alt+f
    sleep 1
    xdotool key "$key"
    wait_until_gone "$pid" && return 0
    xdotool key Escape Escape
  done
  return 1
}

# Re-login: the run ends and a new run of the same executable shows its login window.
choose_system_command "$main" r "$first" || fail "Re-login did not end the first run"
second_window=$(wait_for_window '用户登陆') || fail "Re-login started no new login window"
second=$(pgrep -f "$folder/quillon" | head -n 1) || fail "no new run of the program"
[[ $second != "$first" ]] || fail "the new run is the old process"

login "$second_window" admin
main=$(wait_for_window 'XML数据库-Quillon') || fail "the new run's main window did not open"
choose_system_command "$main" x "$second" || fail "Exit did not end the program"
echo "real run passed"

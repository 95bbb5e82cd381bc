#!/usr/bin/env bash
# The virtual display of the Windows window's tests (CTest's wine_display
# fixture): an Xvfb of the harness's own, on the first free display number
# (others may run theirs on the same machine), its number kept in
# HARNESS_DIR/display for run_in_wine.sh, with a window manager: without one
# Wine waits about 2 s on every window it hides or destroys for a manager's
# answer that never comes.
#   wine_display.sh up HARNESS_DIR     start it
#   wine_display.sh down HARNESS_DIR   stop it
set -euo pipefail
action=$1
harness=$2
mkdir -p "$harness"
pid_file=$harness/xvfb.pid
manager_pid_file=$harness/openbox.pid
display_file=$harness/display

stop() {
  if [ -f "$manager_pid_file" ]; then
    kill "$(cat "$manager_pid_file")" 2>/dev/null || true
    rm -f "$manager_pid_file"
  fi
  if [ -f "$pid_file" ]; then
    kill "$(cat "$pid_file")" 2>/dev/null || true
    rm -f "$pid_file"
  fi
  rm -f "$display_file"
}

case "$action" in
up)
  stop
  number_file=$(mktemp "$harness/xvfb-number.XXXXXX")
  # -displayfd: Xvfb picks a free number and writes it once it takes clients.
  # Started with none of CTest's pipes, which it would hold open.
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$number_file" \
    </dev/null >"$harness/xvfb.log" 2>&1 &
  echo $! >"$pid_file"
  for _ in $(seq 100); do
    [ -s "$number_file" ] && break
    sleep 0.1
  done
  if [ ! -s "$number_file" ]; then
    echo "wine_display: Xvfb did not start (see $harness/xvfb.log)" >&2
    rm -f "$number_file"
    stop
    exit 1
  fi
  echo ":$(tr -d '\n' <"$number_file")" >"$display_file"
  rm -f "$number_file"
  if command -v openbox >/dev/null; then
    DISPLAY=$(cat "$display_file") openbox --sm-disable </dev/null >"$harness/openbox.log" 2>&1 &
    echo $! >"$manager_pid_file"
  fi
  echo "wine_display: Xvfb on $(cat "$display_file")"
  ;;
down)
  stop
  echo "wine_display: Xvfb stopped"
  ;;
*)
  echo "usage: wine_display.sh up|down HARNESS_DIR" >&2
  exit 2
  ;;
esac

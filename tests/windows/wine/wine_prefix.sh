#!/usr/bin/env bash
# The Wine prefix of the Windows tests, made fresh for every test run
# (CTest's wine_prefix fixture), and the one wineserver that serves the run.
#   wine_prefix.sh up HARNESS_DIR [COM_PORT...]   fresh prefix, server up
#   wine_prefix.sh down HARNESS_DIR               server and its programs gone
#   wine_prefix.sh remove HARNESS_DIR             the same, and the prefix too
# Each COM_PORT (a number) is mapped, through the registry's Ports key, onto
# HARNESS_DIR/ports/com<n>: a link the tests point at a pseudo-terminal.
# Only a port mapped this way also appears in the serial map (SERIALCOMM).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
action=$1
source "$here/wine_env.sh" "$2"
shift 2

case "$action" in
up)
  # A server left by an earlier run still holds the old prefix.
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  rm -rf "$WINEPREFIX" "$pellion_wine_dir/ports"
  mkdir -p "$pellion_wine_dir/ports"
  wineboot -i </dev/null >"$pellion_wine_dir/wineboot.log" 2>&1
  # A crash must fail its test: without a debugger in AeDebug, Wine's winedbg
  # would catch it and the program would end with 0.
  wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' \
    /v Debugger /t REG_SZ /d '' /f </dev/null >>"$pellion_wine_dir/wineboot.log" 2>&1
  for port in "$@"; do
    wine reg add 'HKLM\Software\Wine\Ports' /v "COM$port" /t REG_SZ \
      /d "$pellion_wine_dir/ports/com$port" /f </dev/null >>"$pellion_wine_dir/wineboot.log" 2>&1
  done
  # The port mapping is read when the server's services start: start anew.
  wineserver -k
  wineserver -w
  # One server for the whole run: without it every test pays a cold start,
  # and a server that lingers after a program would hold that program's
  # output pipes. Started, like the services the first program brings up,
  # with none of CTest's pipes.
  wineserver -p </dev/null >>"$pellion_wine_dir/wineserver.log" 2>&1
  wine cmd /c exit </dev/null >/dev/null 2>&1
  echo "wine_prefix: $WINEPREFIX ready, COM ports ${*:-none} mapped into $pellion_wine_dir/ports"
  ;;
down)
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  echo "wine_prefix: server of $WINEPREFIX stopped"
  ;;
remove)
  # For a prefix made for one test: nothing in it is worth keeping.
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  rm -rf "$WINEPREFIX" "$pellion_wine_dir/ports"
  echo "wine_prefix: $WINEPREFIX removed"
  ;;
*)
  echo "usage: wine_prefix.sh up|down|remove HARNESS_DIR [COM_PORT...]" >&2
  exit 2
  ;;
esac

#!/usr/bin/env bash
# CTest's cross-compiling emulator for the Windows build: runs one Windows
# program under Wine in the build tree's prefix and returns its exit code.
#   run_in_wine.sh HARNESS_DIR PROGRAM.exe [ARGUMENTS...]
# With PELLION_WINE_DISPLAY set, the program needs the harness's Xvfb.
# The program's output goes through files, not the caller's pipes: a Wine
# service started by this program would inherit a pipe and hold it open long
# after the program ended.
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/wine_env.sh" "$1"
shift
# A window's test needs the harness's virtual display (wine_env.sh gives it).
if [ -n "${PELLION_WINE_DISPLAY:-}" ] && [ -z "${DISPLAY:-}" ]; then
  echo "run_in_wine: no virtual display in $pellion_wine_dir; ctest starts it (wine_display_up)" >&2
  exit 1
fi
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "run_in_wine: no Wine prefix at $WINEPREFIX; ctest makes it (the wine_prefix_up test)" >&2
  exit 1
fi
output=$(mktemp "$pellion_wine_dir/output.XXXXXX")
errors=$(mktemp "$pellion_wine_dir/errors.XXXXXX")
trap 'rm -f "$output" "$errors"' EXIT
wine "$@" >"$output" 2>"$errors"
status=$?
cat "$output"
cat "$errors" >&2
exit "$status"

#!/usr/bin/env bash
# Makes docs/screenshots again: the window driven through an update against
# the simulated radio on a real X server (Xvfb) with a window manager
# (openbox), so that title bars and message boxes show as a user sees them.
#   scripts/screenshots.sh [OUTPUT_DIR]     (default docs/screenshots)
# Writes choose-port, version-read, writing, complete and failed-update.png.
set -euo pipefail
cd "$(dirname "$0")/.."
out="$(realpath -m "${1:-docs/screenshots}")"
mkdir -p "$out"

bash scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "${JOBS:-2}" --target window_dialog_test pellion-radio-sim

# xvfb-run picks a free display and ends the server with the script it runs.
xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" bash -c '
  set -euo pipefail
  openbox >/dev/null 2>&1 &
  wm=$!
  trap "kill $wm 2>/dev/null || true" EXIT
  sleep 1  # until the window manager has taken the screen
  QT_QPA_PLATFORM=xcb PELLION_SCREENSHOT_DIR="$1" \
    build/release/tests/views/window_dialog_test \
    --gtest_filter="WindowDialog.VersionLeadsToReadyAndKeysDoNothing:WindowDialog.StartWritesTheImageAndCloseIsIgnoredMeanwhile:WindowDialog.FailedWriteEnablesStartAndCancelAgain"
' screenshots "$out"
ls -l "$out"

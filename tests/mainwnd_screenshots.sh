#!/usr/bin/env bash
# Renders the main window with its menus to PNG files under Xvfb, for a person to look at.
# Usage: tests/mainwnd_screenshots.sh [build folder] [output folder]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$here/build/debug}"
out="${2:-$build/screenshots}"
bin="$build/tests/orvikview/orvikview_MainWndScreenshots_test"
if [ ! -x "$bin" ]; then
  cmake --build "$build" --target orvikview_MainWndScreenshots_test
fi
mkdir -p "$out"
VELMORA_SCREENSHOT_DIR="$out" QT_QPA_PLATFORM=xcb \
  xvfb-run -a -s "-screen 0 1280x1024x24" "$bin"
echo "Screenshots in $out:"
ls -1 "$out"/mainwnd*.png

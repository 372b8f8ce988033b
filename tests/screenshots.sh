#!/usr/bin/env bash
# Renders the window shell, the small dialogs and the Copy View dialog to PNG files under Xvfb,
# for a person to look at.
# Usage: tests/screenshots.sh [build folder] [output folder]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/xvfb_screenshots.sh"
render_screenshots orvikview_screenshots_test '*.png' "$@"
GTEST_FILTER='CopyDialogTest.Screenshots' \
  render_screenshots orvikview_pages_dlgTovikLnCopy_test 'copy_dialog_*.png' "$@"

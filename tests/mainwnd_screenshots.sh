#!/usr/bin/env bash
# Renders the main window with its menus to PNG files under Xvfb, for a person to look at.
# Usage: tests/mainwnd_screenshots.sh [build folder] [output folder]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/xvfb_screenshots.sh"
render_screenshots orvikview_MainWndScreenshots_test 'mainwnd*.png' "$@"

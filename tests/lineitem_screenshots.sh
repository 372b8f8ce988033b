#!/usr/bin/env bash
# Renders the line-array items, their menu and dialogs, the device-type tree and the project
# tree's LEDs to PNG files under Xvfb, for a person to look at.
# Usage: tests/lineitem_screenshots.sh [build folder] [output folder]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/xvfb_screenshots.sh"
render_screenshots orvikview_project_lineitemScreenshots_test 'lineitem_*.png' "$@"

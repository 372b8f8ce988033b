#!/usr/bin/env bash
# Renders the window shell and the small dialogs to PNG files under Xvfb, for a person to look at.
# Usage: tests/screenshots.sh [build folder] [output folder]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/xvfb_screenshots.sh"
render_screenshots orvikview_screenshots_test '*.png' "$@"

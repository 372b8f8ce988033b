#!/usr/bin/env bash
# Renders the painted controls to PNG files under Xvfb, for a person to look at.
# Usage: tests/controls_screenshots.sh [build folder] [output folder]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/xvfb_screenshots.sh"
render_screenshots orvikview_controls_curveviewScreenshots_test 'curveview*.png' "$@"

#!/usr/bin/env bash
# Renders the pictures of the LN device page and the fixed LN panel under Xvfb.
# Usage: tests/lnpage_screenshots.sh [build folder] [output folder]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/xvfb_screenshots.sh"
render_screenshots orvikview_pages_CLnViewScreenshots_test 'lnpage_*.png' "$@"

#!/usr/bin/env bash
# Renders the pictures of the TQ61W device page under Xvfb.
# Usage: tests/tq61w_screenshots.sh [build folder] [output folder]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/xvfb_screenshots.sh"
render_screenshots orvikview_pages_sSevraTQ61WViewScreenshots_test 'tq61w_*.png' "$@"

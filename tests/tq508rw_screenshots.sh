#!/usr/bin/env bash
# Renders the pictures of the TQ508RW device page under Xvfb.
# Usage: tests/tq508rw_screenshots.sh [build folder] [output folder]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/xvfb_screenshots.sh"
render_screenshots orvikview_pages_sSevraTQ508RWViewScreenshots_test 'tq508rw_*.png' "$@"

#!/usr/bin/env bash
# Renders the pictures of the block-level dialogs (route table, bypass table, group dialog, EQ
# overlay) under Xvfb. Usage: tests/dialogs_screenshots.sh [build folder] [output folder]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/xvfb_screenshots.sh"
render_screenshots orvikview_views_DialogScreenshots_test 'dlg_*.png' "$@"

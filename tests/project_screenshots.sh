#!/usr/bin/env bash
# Renders the project page (devices in their three states, a line array with two grouped bound
# units, the property table for a device and for an array, the Chinese texts) to PNG files under
# Xvfb, for a person to look at.
# Usage: tests/project_screenshots.sh [build folder] [output folder]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/xvfb_screenshots.sh"
render_screenshots orvikview_project_projectScreenshots_test 'project_*.png' "$@"

#!/usr/bin/env bash
# Renders the painted controls to PNG files under Xvfb, for a person to look at.
# Usage: tests/controls_screenshots.sh [build folder] [output folder]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/xvfb_screenshots.sh"
render_screenshots orvikview_controls_q_push_finger_test 'fader_*.png' "$@"
render_screenshots orvikview_controls_TransferCurve_test 'limiter_*.png expander.png' "$@"
render_screenshots orvikview_controls_q_grid_view_test 'grid_*.png' "$@"
render_screenshots orvikview_controls_q_group_table_test 'group_table_*.png' "$@"
render_screenshots orvikview_controls_q_route_table_test 'route_*.png' "$@"
render_screenshots orvikview_controls_curveviewScreenshots_test 'curveview*.png' "$@"

#!/usr/bin/env bash
# Renders every screenshot test of the GUI (each tests/orvikview/**/*[sS]creenshots_test.cpp) to
# PNG files under Xvfb, for a person to look at.
# Usage: tests/screenshots.sh [build folder] [output folder]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/xvfb_screenshots.sh"
mapfile -t sources < <(find "$here/orvikview" -name '*[sS]creenshots_test.cpp' | sort)
if [ "${#sources[@]}" -eq 0 ]; then
  echo "no screenshot tests under $here/orvikview" >&2
  exit 1
fi
for src in "${sources[@]}"; do
  render_screenshots "orvikview_$(basename "$src" .cpp)" '*.png' "$@"
done

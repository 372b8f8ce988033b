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
  # The target is <prefix>_<file>, the prefix being what the folder's velmora_glob_tests names.
  prefix="$(sed -n 's/^ *velmora_glob_tests(\([A-Za-z0-9_]*\).*/\1/p' "$(dirname "$src")/CMakeLists.txt" | head -n 1)"
  render_screenshots "${prefix:-orvikview}_$(basename "$src" .cpp)" '*.png' "$@"
done

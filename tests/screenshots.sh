#!/usr/bin/env bash
# Renders the pictures of every GUI test that saves screenshots (each tests/orvikview/**/*_test.cpp
# calling saveScreenshot) to PNG files under Xvfb, for a person to look at.
# Usage: tests/screenshots.sh [build folder] [output folder]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/xvfb_screenshots.sh"
mapfile -t sources < <(grep -rl --include='*_test.cpp' 'saveScreenshot(' "$here/orvikview" | sort)
if [ "${#sources[@]}" -eq 0 ]; then
  echo "no screenshot tests under $here/orvikview" >&2
  exit 1
fi
for src in "${sources[@]}"; do
  # The target is <prefix>_<file>, the prefix given by velmora_glob_tests in the test's folder.
  prefix="$(sed -n 's/.*velmora_glob_tests(\([A-Za-z0-9_]*\).*/\1/p' "$(dirname "$src")/CMakeLists.txt" | head -n 1)"
  render_screenshots "${prefix}_$(basename "$src" .cpp)" '*.png' "$@"
done

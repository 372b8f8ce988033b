# Sourced by the screenshot scripts: builds one orvikview screenshot test if needed and runs it
# under Xvfb, writing its PNG files to the output folder.
# render_screenshots <test target> <file pattern to list> [build folder] [output folder]
# GTEST_FILTER in the environment picks the picture tests of a program that holds others too.
render_screenshots() {
  local target="$1" pattern="$2"
  local here
  here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
  local build="${3:-$here/build/debug}"
  local out="${4:-$build/screenshots}"
  if ! find "$build/tests/orvikview" -name "$target" -type f -perm -u+x 2>/dev/null | grep -q .; then
    cmake --build "$build" --target "$target"
  fi
  # Test programs sit in the folder that mirrors their source (tests/orvikview/pages/...).
  local bin
  bin="$(find "$build/tests/orvikview" -name "$target" -type f -perm -u+x | head -1)"
  mkdir -p "$out"
  VELMORA_SCREENSHOT_DIR="$out" QT_QPA_PLATFORM=xcb \
    xvfb-run -a -s "-screen 0 1280x1024x24" "$bin"
  echo "Screenshots in $out:"
  # shellcheck disable=SC2086 # the pattern is meant to expand
  ls -1 "$out"/$pattern
}

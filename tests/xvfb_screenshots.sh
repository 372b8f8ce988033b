# Sourced by the screenshot scripts: builds one orvikview screenshot test and runs it
# under Xvfb, writing its PNG files to the output folder.
# render_screenshots <test target> <file patterns to list> [build folder] [output folder]
# The test may sit in any folder under tests/orvikview (tests/orvikview/controls, ...).
# GTEST_FILTER in the environment picks the picture tests of a program that holds others too.
render_screenshots() {
  local target="$1" pattern="$2"
  local here
  here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
  local build="${3:-$here/build/debug}"
  local out="${4:-$build/screenshots}"
  # Built every time, so the pictures show the current sources.
  cmake --build "$build" --target "$target"
  local bin
  bin="$(find "$build/tests/orvikview" -type f -perm -u+x -name "$target" -print -quit 2>/dev/null)"
  if [ -z "$bin" ]; then
    echo "test program $target not found under $build/tests/orvikview" >&2
    return 1
  fi
  mkdir -p "$out"
  VELMORA_SCREENSHOT_DIR="$out" QT_QPA_PLATFORM=xcb \
    xvfb-run -a -s "-screen 0 1280x1024x24" "$bin"
  echo "Screenshots in $out:"
  local p
  for p in $pattern; do
    # shellcheck disable=SC2086 # the pattern is meant to expand
    ls -1 "$out"/$p
  done
}

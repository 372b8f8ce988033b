#!/usr/bin/env bash
# scripts/run on a machine without a display: one line that says so and a non-zero exit, before any
# package is installed or anything is built; a wrong -j is refused the same way.
# Usage: run_test.sh <source folder>
set -uo pipefail
src="$1"
scratch="$(mktemp -d /tmp/velmora-run-test.XXXXXX)"
trap 'rm -rf "$scratch"' EXIT
failed=0

# A display number nothing listens on.
free=99
while [ -e "/tmp/.X11-unix/X$free" ] || grep -q "@/tmp/.X11-unix/X$free\$" /proc/net/unix; do free=$((free + 1)); done

# case | environment | arguments | exit code | text of the one line
cases=(
  "no DISPLAY|-u DISPLAY||1|no display found (DISPLAY is not set)"
  "xcb asked, no DISPLAY|-u DISPLAY QT_QPA_PLATFORM=xcb||1|no display found (DISPLAY is not set)"
  "DISPLAY nobody serves|DISPLAY=:$free||1|no display found (DISPLAY=:$free: no X server listens there)"
  "DISPLAY that is no display|DISPLAY=nowhere||1|no display found (DISPLAY=nowhere names no display)"
  "-j that is no number|-u DISPLAY|-j many|2|-j needs a positive number of build jobs, not \"many\""
  "jobs variable that is no number|-u DISPLAY VELMORA_BUILD_JOBS=0||2|-j needs a positive number of build jobs, not \"0\""
)
for c in "${cases[@]}"; do
  IFS='|' read -r name envs args code text <<<"$c"
  # shellcheck disable=SC2086 # the fields are lists of words
  env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY $envs VELMORA_RUN_BUILD="$scratch/build" \
    timeout 60 bash "$src/scripts/run" $args >"$scratch/out" 2>"$scratch/err"
  status=$?
  lines="$(wc -l <"$scratch/err")"
  if [ "$status" -ne "$code" ] || [ "$lines" -ne 1 ] || ! grep -qF -- "$text" "$scratch/err" || [ -s "$scratch/out" ] ||
     [ -e "$scratch/build" ]; then
    echo "FAIL: $name: exit $status (want $code), $lines line(s) on stderr (want 1 with \"$text\"):"
    cat "$scratch/err" "$scratch/out"
    [ -e "$scratch/build" ] && echo "  and it began a build"
    failed=1
  else
    echo "ok: $name: $(cat "$scratch/err")"
  fi
  rm -rf "$scratch/build"
done
# With a display that answers it goes on to the build, with the jobs asked for (a stand-in cmake
# that only says what it was asked and fails the build step).
mkdir -p "$scratch/bin"
printf '#!/bin/sh\necho "cmake $*"\n[ "$1" = --build ] && exit 3\nexit 0\n' >"$scratch/bin/cmake"
chmod +x "$scratch/bin/cmake"
Xvfb -displayfd 3 -nolisten tcp 3>"$scratch/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.1; done
n="$(tr -dc 0-9 <"$scratch/display")"
if [ -z "$n" ]; then
  echo "FAIL: no Xvfb for the display that answers"
  failed=1
else
  env -u QT_QPA_PLATFORM DISPLAY=":$n" PATH="$scratch/bin:$PATH" VELMORA_RUN_BUILD="$scratch/build" \
    timeout 120 bash "$src/scripts/run" -j 2 >"$scratch/out" 2>"$scratch/err"
  status=$?
  if [ "$status" -ne 3 ] || grep -q "no display" "$scratch/err" || ! grep -qx "cmake --build $scratch/build -j 2" "$scratch/out"; then
    echo "FAIL: a display that answers: exit $status (want 3 from the stand-in cmake)"
    cat "$scratch/err" "$scratch/out"
    failed=1
  else
    echo "ok: a display that answers: $(tail -n 1 "$scratch/out")"
  fi
fi
kill "$xvfb" 2>/dev/null
wait "$xvfb" 2>/dev/null
exit "$failed"

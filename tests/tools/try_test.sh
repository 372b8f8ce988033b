#!/usr/bin/env bash
# scripts/try as a person uses it, headless, on the script's own Xvfb: the GUI driven with the mouse
# and keys (xdotool), then stopped by closing it (search) or by Ctrl+C (interrupt); or shown on a
# person's display reached over TCP, as ssh -X gives it (remote). Checks from the GUI's log, the
# backends' and the fakes' output that every fake unit was found and every stream reported, saves
# pictures of the project page and of the Device Route table, and checks that nothing the run
# started is still running afterwards.
# Usage: try_test.sh <source folder> <build folder> search|interrupt|remote
set -uo pipefail
src="$1"
build="$2"
mode="$3"

fail() {
  echo "FAIL: $*"
  finish 1
}

if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: the try command needs root for its network namespace"
  exit 77
fi
for t in xdotool import setsid; do
  if ! command -v "$t" >/dev/null 2>&1; then
    echo "FAIL: $t is missing (scripts/deps installs xdotool and imagemagick)"
    exit 1
  fi
done

work="$(mktemp -d /tmp/velmora-try-test.XXXXXX)"
shots="${VELMORA_SCREENSHOT_DIR:-$build/screenshots}"
mkdir -p "$shots"
# Every process the run starts inherits this mark, the detached backends too.
mark="VELMORA_TRY_TEST_MARK=$(basename "$work")"
out="$work/try.out"
try_pid=""
person_pids=()

marked_processes() {
  local e
  for e in /proc/[0-9]*/environ; do
    if tr '\0' '\n' 2>/dev/null <"$e" | grep -qx "$mark"; then
      e="${e#/proc/}"
      echo "${e%/environ}"
    fi
  done
}

finish() {
  local status="$1" p left
  if [ "$status" -ne 0 ]; then
    echo "---- try output"
    cat "$out" 2>/dev/null
    for f in "$work"/logs/*-Dornak.Log "$work"/logs/*.console.log "$work"/logs/try/*.log; do
      [ -f "$f" ] || continue
      echo "---- $f (last lines)"
      tail -n 15 "$f"
    done
  fi
  if [ -n "$try_pid" ] && kill -0 "$try_pid" 2>/dev/null; then
    kill -TERM "$try_pid" 2>/dev/null
    timeout 30 tail --pid="$try_pid" -f /dev/null
  fi
  left="$(marked_processes)"
  if [ -n "$left" ]; then
    for p in $left; do kill -KILL "$p" 2>/dev/null; done
  fi
  for p in "${person_pids[@]}"; do
    kill -TERM "$p" 2>/dev/null
    wait "$p" 2>/dev/null
  done
  rm -rf "$work"
  exit "$status"
}

# Waits up to $1 seconds for the command that follows to succeed.
wait_for() {
  local limit="$1"
  shift
  local deadline=$((SECONDS + limit))
  until "$@"; do
    [ $SECONDS -ge $deadline ] && return 1
    sleep 0.2
  done
}

has() { grep -qF -- "$2" "$1" 2>/dev/null; }
gui_log() { ls "$work"/logs/*-Dornak.Log 2>/dev/null | head -n 1; }
gui_has() { local f; f="$(gui_log)"; [ -n "$f" ] && has "$f" "$1"; }
count_in() { grep -cF -- "$2" "$1" 2>/dev/null || true; }

# A person's own display reached over TCP, as ssh -X gives it: an Xvfb served on 127.0.0.1 only.
person_display=""
if [ "$mode" = remote ]; then
  Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp 3>"$work/person.display" >/dev/null 2>&1 &
  person_pids+=($!)
  wait_for 10 test -s "$work/person.display" || fail "no Xvfb for the person's display"
  n="$(tr -dc 0-9 <"$work/person.display")"
  for k in $(seq 150 199); do
    socat "TCP-LISTEN:$((6000 + k)),bind=127.0.0.1,reuseaddr,fork" "UNIX-CONNECT:/tmp/.X11-unix/X$n" 2>/dev/null &
    person_pids+=($!)
    sleep 0.3
    if kill -0 "${person_pids[-1]}" 2>/dev/null; then
      person_display="127.0.0.1:$k"
      break
    fi
  done
  [ -n "$person_display" ] || fail "no free TCP port for the person's display"
fi

# Under the sanitizers the GUI runs without the GL integration: mesa's driver is unloaded before the
# leak check, which then sees allocations of no module that no suppression can name.
if grep -q '^VELMORA_SANITIZE:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null; then
  export QT_XCB_GL_INTEGRATION=none
fi

# A person's terminal delivers Ctrl+C to a script whose SIGINT is not ignored, as a background job's is.
if [ -n "$person_display" ]; then
  env DISPLAY="$person_display" "$mark" setsid env --default-signal=INT "$src/scripts/try" --no-build \
    --build "$build" --work "$work" >"$out" 2>&1 &
else
  env -u DISPLAY "$mark" setsid env --default-signal=INT "$src/scripts/try" --no-build --build "$build" \
    --work "$work" >"$out" 2>&1 &
fi
try_pid=$!

wait_for 60 has "$out" "try: ready" || fail "the try command did not get ready"
if [ "$mode" = remote ]; then
  has "$out" "try: display $person_display (yours, relayed into the namespace as :" ||
    fail "the try command did not take the person's display"
  export DISPLAY="$person_display"
  # The GUI's window on the person's own display, then a Ctrl+C ends the run and its relay.
  wid="$(timeout 60 xdotool search --sync --onlyvisible --name '^Velmora$' | head -n 1)"
  [ -n "$wid" ] || fail "no GUI window on the person's display $DISPLAY"
  kill -INT -- "-$try_pid"
  timeout 60 tail --pid="$try_pid" -f /dev/null || fail "the try command still ran 60 s after Ctrl+C"
  wait "$try_pid"
  status=$?
  try_pid=""
  [ "$status" -eq 130 ] || fail "the try command ended with $status after Ctrl+C, not 130"
  has "$out" "stopped: the relay of the display" || fail "the relay of the display was not stopped"
  left="$(marked_processes)"
  [ -z "$left" ] || fail "still running after the try command ended: $(for p in $left; do tr '\0' ' ' <"/proc/$p/cmdline"; echo; done)"
  relay="$(sed -n 's/^try: display .* relayed into the namespace as :\([0-9]*\)).*/\1/p' "$out")"
  [ ! -e "/tmp/.X11-unix/X$relay" ] || fail "the relay's socket /tmp/.X11-unix/X$relay is left behind"
  echo "PASS: the GUI showed on the person's TCP display and the run ended with its relay"
  finish 0
fi
display="$(sed -n 's/^try: display \(:[0-9]*\) (an Xvfb.*/\1/p' "$out")"
[ -n "$display" ] || fail "the try command named no display of its own"
export DISPLAY="$display"
for what in "fake_tq_units.log" "fake_ln_device.log" "stream_announcer.log" "logs are in $work/logs/"; do
  has "$out" "$what" || fail "the try command does not say where \"$what\" is"
done

if [ "$mode" = interrupt ]; then
  # Once every backend has linked, a Ctrl+C stops the whole run in order.
  wait_for 60 gui_has "bindCfgs=Speaker/TQ508RW" || fail "sevra never linked"
  wait_for 30 gui_has "bindCfgs=Digital Processor/" || fail "tovik never linked"
  kill -INT -- "-$try_pid"
  if ! timeout 60 tail --pid="$try_pid" -f /dev/null; then
    fail "the try command still ran 60 s after Ctrl+C"
  fi
  wait "$try_pid"
  status=$?
  try_pid=""
  [ "$status" -eq 130 ] || fail "the try command ended with $status after Ctrl+C, not 130"
  has "$out" "nothing left running" || fail "the try command did not stop in order"
  has "$work/logs/try/fake_ln_device.log" "level polls" || fail "fake_ln_device was not stopped by its signal"
  has "$work/logs/try/fake_tq_units.log" "level polls" || fail "fake_tq_units was not stopped by its signal"
  left="$(marked_processes)"
  [ -z "$left" ] || fail "still running after the try command ended: $(for p in $left; do tr '\0' ' ' <"/proc/$p/cmdline"; echo; done)"
  echo "PASS: Ctrl+C stopped the GUI, the three backends, the fakes and the Xvfb"
  finish 0
fi

wid="$(timeout 30 xdotool search --sync --onlyvisible --name '^Velmora$' | head -n 1)"
[ -n "$wid" ] || fail "no GUI window on $DISPLAY"
geometry() {
  local id="$1" X Y WIDTH HEIGHT
  eval "$(xdotool getwindowgeometry --shell "$id")"
  echo "$X $Y $WIDTH $HEIGHT"
}
read -r wx wy ww _ <<<"$(geometry "$wid")"

# The search menus fill as the backends announce their keys: three from tovik, one from each of
# sevra's two sessions.
wait_for 60 gui_has "bindCfgs=Speaker/TQ61W" || fail "sevra's TQ61W session never linked"
wait_for 30 gui_has "bindCfgs=Speaker/TQ508RW" || fail "sevra's TQ508RW session never linked"
wait_for 30 gui_has "bindCfgs=Digital Processor/" || fail "tovik never linked"
sleep 1

# The menu bar under the frame's title: its first menu is Search Device; with a menu open the
# arrow keys walk the menus as a person would.
open_search_menu() {
  xdotool mousemove $((wx + 40)) $((wy + 47)) click 1
  sleep 0.5
}
pick_card_when_asked() {
  local dialog dx dy
  dialog="$(xdotool search --onlyvisible --name '^Ip Address Table$' 2>/dev/null | head -n 1)"
  [ -n "$dialog" ] || return 0
  read -r dx dy _ _ <<<"$(geometry "$dialog")"
  # The first row holds the namespace's card v0.
  xdotool mousemove $((dx + 150)) $((dy + 43)) click --repeat 2 --delay 80 1
  sleep 1
}
# Entry k (from 0) of Search Device > Net Search (menu 2) or Uart Search (menu 1).
pick_entry() {
  local menu="$1" k="$2" keys=(Down)
  [ "$menu" -eq 2 ] && keys+=(Down)
  keys+=(Right)
  for ((i = 0; i < k; i++)); do keys+=(Down); done
  open_search_menu
  xdotool key --delay 120 "${keys[@]}" Return
  sleep 1
  pick_card_when_asked
}

units=("New phyDev=Hall left. Speaker/TQ61W/" "New phyDev=Hall right. Speaker/TQ61W/"
       "New phyDev=TQ508RW Stage. Speaker/TQ508RW/" "New phyDev=Stage LN57-1. Digital Processor/"
       "New phyDev=Bus LN31-1. Digital Processor/")
all_found() {
  local u
  for u in "${units[@]}"; do gui_has "$u" || return 1; done
  for u in "Stage Left" "Stage Right"; do
    has "$work/logs/brael.console.log" "Has a new aes67 stream: name:[$u]" || return 1
  done
}
# Each entry once per round: which key sits where changes from run to run.
for _ in 1 2 3; do
  for k in 0 1 2 3 4; do pick_entry 2 "$k"; done
  for k in 0 1 2; do pick_entry 1 "$k"; done
  wait_for 10 all_found && break
done
for u in "${units[@]}"; do gui_has "$u" || fail "the GUI's log has no \"$u\""; done
for u in "Stage Left" "Stage Right"; do
  has "$work/logs/brael.console.log" "Has a new aes67 stream: name:[$u]" || fail "brael did not report the stream $u"
done
has "$work/logs/brael.console.log" "use ip: 127.0.0.200" || fail "the card v0 was never chosen"

# What the fakes were asked: each TQ unit by sevra, the LN units on UDP and on the serial line.
tq="$work/logs/try/fake_tq_units.log"
for ip in 127.0.0.50 127.0.0.51 127.0.0.52; do
  has "$tq" "$ip <- " || fail "fake_tq_units shows no request to $ip"
done
ln="$work/logs/try/fake_ln_device.log"
has "$ln" "udp 127.0.0.57 <- from 127.0.0.200:10001 id 0 cmd 16 head search" || fail "the LN57 was never searched"
has "$ln" "udp 127.0.0.57 <- from 127.0.0.200:10001 id 1 cmd 12 scene read" || fail "the LN57 was never read"
has "$ln" "ttyLN-b <- id 0 cmd 16 head search" || fail "the serial line was never searched"
has "$ln" "ttyLN-b <- id 2 cmd 12 scene read" || fail "the LN31 was never read"
[ "$(count_in "$ln" "cmd 17")" -eq 0 ] || fail "fake_ln_device prints level polls"
has "$work/logs/try/stream_announcer.log" 'announced "Stage Right"' || fail "stream_announcer sent nothing"

# Pictures a person checks: the project page with every unit, the route table with both streams.
sleep 2
import -window "$wid" "$shots/try_project_page.png" || fail "no picture of the project page"
open_search_menu
xdotool key --delay 120 Right Return
route="$(timeout 10 xdotool search --sync --onlyvisible --name '^Device Route Table$' | head -n 1)"
if [ -z "$route" ]; then
  import -window root "$shots/try_no_route_table.png"
  fail "Device > Device Route opened no route table (the screen: $shots/try_no_route_table.png)"
fi
sleep 1
import -window "$route" "$shots/try_device_route_table.png" || fail "no picture of the route table"
xdotool key Escape
sleep 0.5

# Closing the GUI ends the whole run: the frame's close button is at its top right corner.
xdotool mousemove $((wx + ww - 21)) $((wy + 16)) click 1
if ! timeout 60 tail --pid="$try_pid" -f /dev/null; then
  fail "the try command still ran 60 s after the GUI was closed"
fi
wait "$try_pid"
status=$?
try_pid=""
[ "$status" -eq 0 ] || fail "the try command ended with $status"
has "$out" "try: GUI exited (0)" || fail "the GUI did not exit by its close button"
has "$out" "nothing left running" || fail "the try command did not stop in order"
has "$out" "stopped: Xvfb $display" || fail "the Xvfb was not stopped"
left="$(marked_processes)"
[ -z "$left" ] || fail "still running after the try command ended: $(for p in $left; do tr '\0' ' ' <"/proc/$p/cmdline"; echo; done)"
echo "PASS: every unit and stream found; pictures $shots/try_project_page.png and $shots/try_device_route_table.png"
finish 0

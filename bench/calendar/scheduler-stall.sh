#!/usr/bin/env bash
# Inside scripts/test-session, after bench_window --calendar-events N filled the session's calendar: the
# interface thread's longest wait (ui_ping) while the user opens Find a Time from Home (its button), for two
# builds in turn, RUNS times each, pinned to CORES. Prints each run and the medians with the ratio.
#   scheduler-stall.sh OURS-MIVO PEER-MIVO RUNS CORES
set -u
ours=$1 peer=$2 runs=$3 cores=$4
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
gcc -O2 -o /tmp/ui_ping.$$ "$here/ui_ping.c" -lxcb || exit 1
printf '[General]\nmivo.settings="{\\"hasCompletedOnboarding\\":true}"\n' > "$XDG_CONFIG_HOME/example.mivo.mac.conf"
one() {
  QT_QPA_PLATFORM=xcb taskset -c "$cores" "$1" > /dev/null 2>&1 &
  local app=$! win= mark=/tmp/ui_ping-mark.$$
  rm -f "$mark"
  for _ in $(seq 100); do win=$(xdotool search --pid $app --onlyvisible 2>/dev/null | tail -1); [ -n "$win" ] && break; sleep 0.2; done
  sleep 8 # the launch's own work and the calendars' opening are over
  taskset -c "$cores" /tmp/ui_ping.$$ "$win" 4 "$mark" > /tmp/ui_ping-out.$$ 2>/dev/null &
  local ping=$!
  touch "$mark"; xdotool mousemove --window "$win" 727 78 click 1
  wait $ping
  cat /tmp/ui_ping-out.$$
  kill $app; wait $app 2>/dev/null
}
a=() b=()
for i in $(seq "$runs"); do
  x=$(one "$ours"); y=$(one "$peer")
  echo "run $i: ours $x ms, peer $y ms ($(uptime | sed 's/.*load average: //'))"
  a+=("$x") b+=("$y")
done
median() { printf '%s\n' "$@" | sort -g | awk '{v[NR]=$1} END {print (NR%2 ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2)}'; }
ma=$(median "${a[@]}") mb=$(median "${b[@]}")
echo "median longest wait opening Find a Time: ours $ma ms, peer $mb ms, ratio $(echo "scale=2; $ma / $mb" | bc)"

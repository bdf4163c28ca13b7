#!/usr/bin/env bash
# Inside scripts/test-session: starts MIVO (a build's bin/Mivo) on Home, stops the session's calendar service
# (the factory and its backend processes) with SIGSTOP, opens Find a Time (its button on Home) and later continues the
# service; screenshots and the interface thread's waits (ui_ping) go to OUT.
#   hang-drive.sh MIVO OUT [stop|kill]
set -u
mivo=$1 out=$2 how=${3:-stop}
mkdir -p "$out"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
ping_bin=/tmp/ui_ping.$$
gcc -O2 -o "$ping_bin" "$here/ui_ping.c" -lxcb || exit 1
printf '[General]\nmivo.settings="{\\"hasCompletedOnboarding\\":true}"\n' > "$XDG_CONFIG_HOME/example.mivo.mac.conf"
QT_QPA_PLATFORM=xcb QT_LOGGING_RULES="mivo.calendar.info=true" "$mivo" > "$out/mivo.log" 2>&1 &
app=$!
for _ in $(seq 100); do win=$(xdotool search --pid $app --onlyvisible 2>/dev/null | tail -1); [ -n "$win" ] && break; sleep 0.2; done
sleep 4
factory=$(dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
  org.freedesktop.DBus.GetConnectionUnixProcessID string:org.gnome.evolution.dataserver.Calendar8 | awk '/uint32/{print $2}')
service=("$factory" $(cat /proc/$factory/task/*/children 2>/dev/null))
echo "window $win, calendar service ${service[*]}" | tee "$out/steps.txt"
"$ping_bin" "$win" 75 > "$out/longest.txt" 2> "$out/waits.txt" &
ping=$!
t0=$(date +%s.%N)
stamp() { echo "$(echo "$(date +%s.%N) - $t0" | bc | cut -c1-5) s: $*" | tee -a "$out/steps.txt"; }
if [ "$how" = kill ]; then kill -KILL "${service[@]}"; stamp "service killed"; else kill -STOP "${service[@]}"; stamp "service stopped"; fi
sleep 1
xdotool windowactivate --sync "$win" 2>/dev/null; xdotool mousemove --window "$win" 727 78 click 1; stamp "Find a time clicked"
sleep 2; import -window root "$out/a-2s.png"; stamp "screenshot a"
xdotool key --window "$win" Escape; stamp "Escape sent"
sleep 8; import -window root "$out/b-10s.png"; stamp "screenshot b"
sleep 20; import -window root "$out/c-30s.png"; stamp "screenshot c"
if [ "$how" = stop ]; then kill -CONT "${service[@]}"; stamp "service continued"; fi
sleep 5
xdotool mousemove --window "$win" 727 78 click 1; stamp "Find a time clicked again"
sleep 3; import -window root "$out/d-after.png"; stamp "screenshot d"
wait $ping
stamp "longest wait $(cat "$out/longest.txt") ms"
kill $app; wait $app
rm -f "$ping_bin"

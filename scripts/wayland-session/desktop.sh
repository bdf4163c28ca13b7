# The headless Wayland desktop of `scripts/test-session --wayland`, sourced by it (it uses its `session` folder and
# `pids` list). What runs:
#   sway (headless backend, pixman renderer, one 1280×720 output HEADLESS-1) with XWayland; wlroots casts a frame
#     only when the screen changes, so a test that shares the screen keeps something on it changing;
#   PipeWire and WirePlumber;
#   xdg-desktop-portal-wlr, configured with no chooser (the output above is always what is shared);
#   xdg-desktop-portal itself, with the permission store started on demand by the session's own bus.
# sway refuses to run as root: when the harness runs as root (as CI does) the desktop's processes run as an
# unprivileged session user of their own (created once), and the portal frontend runs as root, because a portal
# refuses callers of another user. XWayland is told to admit root's X11 clients.
#
# Without a GPU the wlroots portal finds no DMA-BUF format to cast and fails every Start; screencopy-shm.c, loaded
# into that portal only, lets it cast shared-memory buffers (see there).

wayland_user=mivo-session
wayland_dir="$session/wayland"

# Runs a desktop process as the session user (or as the caller when that is not root); only in the background
# (`wayland_as_user … &`): the background shell, `setpriv` and `env` each replace themselves, so `$!` is the
# process itself and stopping it stops the process.
wayland_as_user() {
  local prefix=()
  [ "$(id -u)" -eq 0 ] && prefix=(setpriv --reuid="$wayland_user" --regid="$wayland_user" --init-groups --)
  exec "${prefix[@]}" env HOME="$wayland_dir/home" XDG_RUNTIME_DIR="$wayland_dir/runtime" \
    XDG_CONFIG_HOME="$wayland_dir/home/.config" XDG_CURRENT_DESKTOP=sway XDG_SESSION_TYPE=wayland "$@"
}

wayland_missing() {
  local tool
  for tool in sway Xwayland foot pipewire wireplumber pw-dump xhost cc /usr/libexec/xdg-desktop-portal \
    /usr/libexec/xdg-desktop-portal-wlr /usr/libexec/xdg-permission-store; do
    command -v "$tool" >/dev/null || { echo "$tool"; return; }
  done
}

# Folders and configuration; runs before the session bus starts (the bus configuration is written here).
wayland_prepare() {
  wayland_ok=1
  local missing
  missing=$(wayland_missing)
  if [ -n "$missing" ]; then
    echo "test-session: no Wayland desktop ($missing is not installed; scripts/install-deps installs it)" >&2
    wayland_ok=0
  fi
  if [ $wayland_ok = 1 ] && [ "$(id -u)" -eq 0 ] && ! id "$wayland_user" >/dev/null 2>&1; then
    useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$wayland_user" || {
      echo "test-session: could not add the desktop's session user $wayland_user" >&2
      wayland_ok=0
    }
  fi
  chmod 711 "$session" # the session user reaches its own folder below
  mkdir -p "$wayland_dir/home/.config/xdg-desktop-portal-wlr" "$wayland_dir/bus-services"
  mkdir -m 700 -p "$wayland_dir/runtime"
  cat >"$wayland_dir/sway.conf" <<SWAY
output HEADLESS-1 resolution 1280x720 position 0 0
xwayland enable
default_border none
exec sh $wayland_dir/ready.sh
SWAY
  # Writes the display names for the harness once the compositor runs, after XWayland admits root's clients.
  cat >"$wayland_dir/ready.sh" <<READY
[ "\$(id -u)" -ne 0 ] && xhost +si:localuser:root >/dev/null 2>&1
printf '%s\n%s\n' "\$WAYLAND_DISPLAY" "\$DISPLAY" >$wayland_dir/displays.tmp
mv $wayland_dir/displays.tmp $wayland_dir/displays
READY
  printf '[screencast]\noutput_name=HEADLESS-1\nchooser_type=none\nmax_fps=30\n' \
    >"$wayland_dir/home/.config/xdg-desktop-portal-wlr/config"
  printf '[D-BUS Service]\nName=org.freedesktop.impl.portal.PermissionStore\nExec=/usr/libexec/xdg-permission-store\n' \
    >"$wayland_dir/bus-services/org.freedesktop.impl.portal.PermissionStore.service"
  if [ $wayland_ok = 1 ]; then
    cc -shared -fPIC -O2 -o "$wayland_dir/screencopy-shm.so" "$here/wayland-session/screencopy-shm.c" -ldl || wayland_ok=0
  fi
  [ "$(id -u)" -eq 0 ] && id "$wayland_user" >/dev/null 2>&1 && chown -R "$wayland_user:" "$wayland_dir"
}

# The session bus's configuration: the harness's user and the session user may join; only the folder above
# holds services to start (the system's service folders would start portals that belong to another desktop).
wayland_bus_config() {
  local users="<allow user=\"$(id -un)\"/>"
  [ "$(id -u)" -eq 0 ] && users="$users<allow user=\"$wayland_user\"/>"
  cat >"$session/bus.conf" <<BUS
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>unix:path=$session/bus</listen>
  <auth>EXTERNAL</auth>
  <servicedir>$wayland_dir/bus-services</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
    $users
  </policy>
</busconfig>
BUS
  echo "$session/bus.conf"
}

wayland_has_name() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:"$1" 2>/dev/null | grep -q true
}

# Starts the desktop; exports its displays and, once the ScreenCast portal answers, MIVO_TEST_WAYLAND=1.
wayland_start() {
  [ $wayland_ok = 1 ] || return 0
  local log="$wayland_dir/log"
  mkdir -p "$log"
  WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman wayland_as_user sway -c "$wayland_dir/sway.conf" \
    >"$log/sway.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 150); do [ -s "$wayland_dir/displays" ] && break; sleep 0.1; done
  if [ ! -s "$wayland_dir/displays" ]; then
    echo "test-session: sway did not start (see below)" >&2
    tail -n 20 "$log/sway.log" >&2
    return 0
  fi
  local name
  name=$(sed -n 1p "$wayland_dir/displays")
  case "$name" in /*) ;; *) name="$wayland_dir/runtime/$name" ;; esac
  export WAYLAND_DISPLAY="$name"
  export DISPLAY=$(sed -n 2p "$wayland_dir/displays")
  export XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=sway

  wayland_as_user pipewire >"$log/pipewire.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do [ -S "$wayland_dir/runtime/pipewire-0" ] && break; sleep 0.1; done
  wayland_as_user wireplumber >"$log/wireplumber.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do
    XDG_RUNTIME_DIR="$wayland_dir/runtime" pw-dump 2>/dev/null | grep -q '"application.name": "WirePlumber"' && break
    sleep 0.1
  done
  LD_PRELOAD="$wayland_dir/screencopy-shm.so" WAYLAND_DISPLAY="$name" wayland_as_user \
    /usr/libexec/xdg-desktop-portal-wlr -l "${MIVO_TEST_WAYLAND_PORTAL_LOG:-WARN}" >"$log/xdpw.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do wayland_has_name org.freedesktop.impl.portal.desktop.wlr && break; sleep 0.1; done
  XDG_RUNTIME_DIR="$wayland_dir/runtime" XDG_CURRENT_DESKTOP=sway /usr/libexec/xdg-desktop-portal -r \
    >"$log/xdg-desktop-portal.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do wayland_has_name org.freedesktop.portal.Desktop && break; sleep 0.1; done
  if wayland_has_name org.freedesktop.portal.Desktop; then
    export MIVO_TEST_WAYLAND=1
    # Where a test finds the desktop's logs, and the runtime folder its PipeWire listens in.
    export MIVO_TEST_WAYLAND_LOGS="$log" MIVO_TEST_WAYLAND_RUNTIME="$wayland_dir/runtime"
  else
    echo "test-session: the ScreenCast portal did not start" >&2
    tail -n 20 "$log/xdg-desktop-portal.log" "$log/xdpw.log" >&2
  fi
}

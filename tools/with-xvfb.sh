#!/usr/bin/env bash
# Runs a command with a private Xvfb (software OpenGL through Mesa's llvmpipe),
# a window manager on it as on a player's desktop (openbox, with the settings
# of tools/openbox-rc.xml; VEXA_WINDOW_MANAGER=none leaves the X server bare)
# and SDL's dummy audio driver, then stops both.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
timeout_s=30
state="$(mktemp -d /tmp/vexa-xvfb.XXXXXX)"
xvfb=""
wm=""
cleanup() {
  [ -n "$wm" ] && kill "$wm" 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$state"
}
trap cleanup EXIT
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$state/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 1 $((timeout_s * 10))); do
  [ -s "$state/display" ] && break
  kill -0 "$xvfb" 2>/dev/null || break
  sleep 0.1
done
display="$(head -n1 "$state/display" 2>/dev/null || true)"
[ -n "$display" ] || { echo "Xvfb did not start within $timeout_s s" >&2; exit 1; }
export DISPLAY=":$display"
if [ "${VEXA_WINDOW_MANAGER:-openbox}" != "none" ]; then
  XDG_CONFIG_HOME="$state" XDG_CACHE_HOME="$state" \
    openbox --sm-disable --config-file "$root/tools/openbox-rc.xml" >"$state/openbox.log" 2>&1 &
  wm=$!
  # Ready once it has named itself and manages a window.
  /usr/bin/python3 "$root/tools/wm_ready.py" "$timeout_s" "$wm" ||
    { echo "the window manager was not ready within $timeout_s s" >&2; cat "$state/openbox.log" >&2; exit 1; }
fi
# The pointer parked in the bottom-right corner, beyond every test window: a
# game window centred under a pointer resting at the middle of the screen
# would have its menu items hovered as the window is placed (and, with no
# window manager, where the focus follows the pointer, it would move the
# focus between the windows of tests running side by side).
xdotool mousemove 1279 1023 >/dev/null 2>&1 || true
export LIBGL_ALWAYS_SOFTWARE=1
export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
status=0
"$@" || status=$?
exit $status

#!/usr/bin/env bash
# Runs a command with a private Xvfb (software OpenGL through Mesa's llvmpipe)
# and SDL's dummy audio driver, then stops the server.
set -euo pipefail
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>/tmp/vexa-xvfb-display.$$ >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true; rm -f /tmp/vexa-xvfb-display.$$' EXIT
for _ in $(seq 1 100); do
  [ -s /tmp/vexa-xvfb-display.$$ ] && break
  sleep 0.1
done
display="$(head -n1 /tmp/vexa-xvfb-display.$$)"
[ -n "$display" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$display"
# No window manager: the keyboard focus follows the pointer. Parked in the
# bottom-right corner, beyond every test window, it never moves the focus
# between the windows of tests running side by side.
xdotool mousemove 1279 1023 >/dev/null 2>&1 || true
export LIBGL_ALWAYS_SOFTWARE=1
export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
"$@"

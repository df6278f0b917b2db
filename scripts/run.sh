#!/usr/bin/env bash
# Builds the shell and starts it. Without a display it runs under Xvfb and says so.
# Usage: scripts/run.sh [start address]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target zarvon
program="$PWD/build/release/src/zarvon"

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$program" "$@"
fi

echo "No display found: starting the shell under Xvfb (1280x800) with openbox."
echo "Screenshot it with: DISPLAY=\$(cat /tmp/zarvon-xvfb-display) import -window root shot.png"
exec xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" bash -c '
  echo "$DISPLAY" > /tmp/zarvon-xvfb-display
  openbox >/dev/null 2>&1 &
  exec dbus-run-session -- "$0" "$@"' "$program" "$@"

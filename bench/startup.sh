#!/usr/bin/env bash
# Builds the release shell and the bare yardstick, then compares start-up time and memory.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset release >/dev/null
cmake --build --preset release --target zarvon bare_webview
exec dbus-run-session -- python3 bench/startup.py build/release "$@"

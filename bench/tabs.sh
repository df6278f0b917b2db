#!/usr/bin/env bash
# Builds the release shell and the bare yardstick, then compares their tabs against the
# impersonated platform (needs root for the namespaces, like the end-to-end tests).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset release >/dev/null
cmake --build --preset release --target zarvon bare_webview
exec python3 bench/tabs.py build/release "$@"

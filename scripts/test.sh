#!/usr/bin/env bash
# Builds everything and runs every test: unit, chrome page, end to end.
# Fuzzers run separately: scripts/fuzz.sh
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
if [ -f tests/ui/package-lock.json ]; then
  (cd tests/ui && npm ci --no-audit --no-fund --loglevel=error)
fi
cmake --preset dev >/dev/null
cmake --build --preset dev -j "$(nproc)"
ctest --test-dir build/dev --output-on-failure -j "$(nproc)" -LE fuzz "$@"

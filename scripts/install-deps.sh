#!/usr/bin/env bash
# Installs every Debian package the build, the program and the tests need. Idempotent:
# packages already installed are skipped, and nothing is fetched when all are there.
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build pkg-config clang-14 clang-format-14 libclang-rt-14-dev git
  # libraries
  libgtk-4-dev libwebkitgtk-6.0-dev nlohmann-json3-dev libexpected-dev libspdlog-dev
  libcurl4-openssl-dev libssl-dev libpng-dev libicu-dev libx11-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth openbox xdotool x11-utils imagemagick dbus dbus-x11 at-spi2-core
  chromium python3 openssl iproute2 util-linux procps
)
# Node.js may come from another package that bundles npm; only ask Debian when it is absent.
command -v node >/dev/null 2>&1 || packages+=(nodejs)
command -v npm >/dev/null 2>&1 || packages+=(npm)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all ${#packages[@]} packages present"
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"

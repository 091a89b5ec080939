#!/usr/bin/env bash
# Installs what is missing, builds, and starts the clock in the foreground.
# Usage: ./run.sh [FOLDER]   (FOLDER is the clock's working folder; by default the
# checkout's own workdir/, whatever folder this is run from)
set -euo pipefail
top=$(cd "$(dirname "$0")" && pwd)
source "$top/scripts/packages.sh"

zepa_install_missing "${ZEPA_BUILD_PACKAGES[@]}"

cmake -S "$top" -B "$top/build" -DCMAKE_BUILD_TYPE=Release -DZEPA_BUILD_TESTS=OFF -DZEPA_BUILD_BENCH=OFF
cmake --build "$top/build" -j "$(nproc)"

# A new working folder gets a voice pack for each built-in language and
# first settings; anything already in it is left as it is.
exec "$top/build/zepatone-start" "${1:-$top/workdir}"

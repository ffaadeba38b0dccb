#!/usr/bin/env bash
# Installs what is missing, then configures and builds the project into ./build.
# Extra arguments go to the CMake configure step (for example -DLANYOU_BUILD_BENCH=OFF).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build "$@"
cmake --build build -j"$(nproc)"

#!/usr/bin/env bash
# Runs clang-tidy with the checks of .clang-tidy over every tracked C++ source (the fuzz targets
# aside, which only the fuzz build compiles), or over the files given, with build/'s compile
# commands: configure and build first (scripts/build.sh), as the generated headers live there.
# Usage: scripts/tidy.sh [FILE...]; prints what it found and exits 1 when that is anything.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ ! -f build/compile_commands.json ]; then
  echo "build/compile_commands.json is missing: run scripts/build.sh first" >&2
  exit 2
fi
if [ $# -gt 0 ]; then
  files=("$@")
else
  mapfile -t files < <(git ls-files '*.cpp' | grep -v '^fuzz/')
fi
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
# One clang-tidy per file, a few at a time, each into a log of its own so reports never interleave.
# The build's compiler is GCC; clang needs telling that Boost.Asio may use the standard coroutines.
printf '%s\n' "${files[@]}" | nice xargs -P "${LANYOU_JOBS:-6}" -I{} sh -c \
  'clang-tidy -p build --quiet --extra-arg=-DBOOST_ASIO_HAS_CO_AWAIT=1 --extra-arg=-DBOOST_ASIO_HAS_STD_COROUTINE=1 \
     "$1" >"$2/$(printf %s "$1" | tr / _).log" 2>/dev/null || true' _ {} "$logs"
cat "$logs"/*.log >"$logs/all"
cat "$logs/all"
if grep -qE '(warning|error):' "$logs/all"; then
  echo "clang-tidy: $(grep -cE '(warning|error):' "$logs/all") findings" >&2
  exit 1
fi

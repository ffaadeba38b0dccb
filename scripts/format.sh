#!/usr/bin/env bash
# Formats every tracked C++ file with clang-format (the style of .clang-format; web/ has its own,
# at 100 columns). Usage: scripts/format.sh [--check]; with --check nothing is written, the files
# that would change are listed, and the exit status is 1 when there are any.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = --check ]; then
  unformatted=()
  for file in "${files[@]}"; do
    clang-format --style=file "$file" | cmp -s - "$file" || unformatted+=("$file")
  done
  if [ ${#unformatted[@]} -gt 0 ]; then
    printf 'not formatted: %s\n' "${unformatted[@]}" >&2
    echo "run scripts/format.sh to format them" >&2
    exit 1
  fi
  exit 0
fi
[ $# -eq 0 ] || { echo "usage: scripts/format.sh [--check]" >&2; exit 2; }
clang-format --style=file -i "${files[@]}"

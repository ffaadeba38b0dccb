#!/usr/bin/env bash
# Runs one npm script of the repository (test or lint) for CTest, and says plainly what is
# missing when node, npm or the npm packages are not there.
set -euo pipefail
cd "$(dirname "$0")/../.."
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  echo "node and npm are not installed: run scripts/install-deps.sh" >&2
  exit 1
fi
if [ "$1" = lint ] && { [ ! -x node_modules/.bin/eslint ] || [ ! -x node_modules/.bin/prettier ]; }; then
  echo "node_modules is missing or incomplete: run npm ci in $(pwd)" >&2
  exit 1
fi
exec npm run --silent "$1"

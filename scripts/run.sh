#!/usr/bin/env bash
# Installs what is missing, builds, and converts the bundled WML demo site in examples/ to HTML.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh -DLANYOU_BUILD_TESTS=OFF -DLANYOU_BUILD_BENCH=OFF
out=build/examples-html
mkdir -p "$out"
for page in examples/*.wml; do
  name=$(basename "$page" .wml)
  build/bin/wml2html --style-base "file://$PWD/resources/" "$page" > "$out/$name.html"
done
echo "The demo site, converted to HTML, is in $PWD/$out/"

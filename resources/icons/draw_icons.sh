#!/usr/bin/env bash
# Draws the PNG icons (16 to 256 pixels) from the two SVG drawings with rsvg-convert (Debian
# package librsvg2-bin): lanyou-small.svg up to 32 pixels, where the lettering of lanyou.svg
# would be a blur, lanyou.svg above. Rerun it after changing a drawing; the PNGs are kept in git.
set -euo pipefail
cd "$(dirname "$0")"
for size in 16 24 32 48 64 128 256; do
  drawing=lanyou.svg
  [ "$size" -le 32 ] && drawing=lanyou-small.svg
  mkdir -p "hicolor/${size}x${size}/apps"
  rsvg-convert -w "$size" -h "$size" "$drawing" -o "hicolor/${size}x${size}/apps/lanyou.png"
done

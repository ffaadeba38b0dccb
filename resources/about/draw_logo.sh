#!/usr/bin/env bash
# Draws the about dialog's logo (logo.png, 200 x 60, 256 colours) with ImageMagick: a pomelo with
# a leaf beside the product's name. Rerun it after changing the drawing; the PNG is kept in git.
set -euo pipefail
cd "$(dirname "$0")"
cjk=/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc
convert -size 200x60 xc:white \
  -fill '#f4c542' -stroke '#c98f12' -strokewidth 2 -draw "circle 30,32 30,10" \
  -fill '#fbe08a' -stroke none -draw "ellipse 24,25 7,5 0,360" \
  -fill '#4f9d2d' -stroke '#2f6b16' -strokewidth 1 -draw "ellipse 38,10 9,4 -20,200" \
  -stroke '#2f6b16' -strokewidth 2 -draw "line 30,11 33,4" \
  -stroke none -fill '#1f5fa8' -font "$cjk" -pointsize 24 -annotate +60+33 '岚柚浏览器' \
  -fill '#4f9d2d' -font "$cjk" -pointsize 10 -kerning 2 -annotate +62+50 'LANYOU BROWSER' \
  -colors 256 PNG8:logo.png

#!/usr/bin/env bash
# Draws the application icon (one 48 x 48 image, 32 bits per pixel with
# alpha) into orvanta.ico beside this script. The .ico is committed; run this
# only to change the drawing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A dark rounded tile carrying a teal ring, the "o" of the name, with a
# check mark inside: a moderator's confirmed seat.
convert -size 48x48 xc:none \
  -fill '#1e2530' -draw 'roundrectangle 1,1 46,46 9,9' \
  -fill none -stroke '#26c6b0' -strokewidth 5 -draw 'circle 24,24 24,9' \
  -stroke '#f2f5f8' -strokewidth 4 -draw 'stroke-linecap round stroke-linejoin round polyline 17,24 22,29 31,19' \
  "PNG32:$work/icon.png"
convert "$work/icon.png" -type TrueColorAlpha "$here/orvanta.ico"

#!/usr/bin/env bash
# Draws the application's logo (resources/assets/logo.png): a violet disc
# with a monitor whose screen carries a padlock, the PC-bound login.
set -euo pipefail
out="${1:-$(dirname "$0")/../resources/assets/logo.png}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
convert -size 512x512 radial-gradient:"#9D7BFF"-"#3B2B8F" "$work/disc.png"
convert -size 512x512 xc:black -fill white -draw "circle 256,256 256,8" "$work/mask.png"
convert "$work/disc.png" "$work/mask.png" -alpha off -compose CopyOpacity -composite "$work/round.png"
convert "$work/round.png" \
  -fill none -stroke '#F4F1FF' -strokewidth 18 \
  -draw "roundrectangle 126,146 386,318 18,18" \
  -fill '#F4F1FF' -stroke none \
  -draw "rectangle 236,318 276,360" \
  -draw "roundrectangle 186,356 326,376 8,8" \
  -draw "roundrectangle 214,222 298,286 10,10" \
  -fill none -stroke '#F4F1FF' -strokewidth 14 \
  -draw "arc 226,178 286,262 180,360" \
  -draw "line 226,220 226,224" -draw "line 286,220 286,224" \
  -fill '#3B2B8F' -stroke none -draw "circle 256,248 256,240" \
  -draw "rectangle 252,248 260,268" \
  -resize 256x256 "PNG32:$out"

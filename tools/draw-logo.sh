#!/usr/bin/env bash
# Draws the application's logo: a violet disc with a monitor whose screen
# carries a padlock, the PC-bound login. From one drawing at 512 x 512 it
# writes
#   resources/assets/logo.png                  the login screen's logo, 256 x 256
#   resources/linux/icons/hicolor/NxN/apps/    the desktop icon at the usual sizes
#   resources/linux/icons/hicolor/scalable/apps/  the same drawing as SVG
# all committed; run this only to change the drawing (the SVG repeats its
# numbers, so change both). ImageMagick's convert does the drawing.
#   tools/draw-logo.sh [resources folder]
set -euo pipefail
resources="${1:-$(cd "$(dirname "$0")/../resources" && pwd)}"
id=org.orvanta.Client
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# No time stamps in the files: drawing again gives the same bytes.
png_options=(-strip -define png:exclude-chunks=date,time)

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
  "$work/logo-512.miff"

convert "$work/logo-512.miff" -resize 256x256 "${png_options[@]}" "PNG32:$resources/assets/logo.png"
for size in 16 22 24 32 48 64 128 256 512; do
  folder="$resources/linux/icons/hicolor/${size}x${size}/apps"
  mkdir -p "$folder"
  convert "$work/logo-512.miff" -resize "${size}x${size}" "${png_options[@]}" "PNG32:$folder/$id.png"
done

folder="$resources/linux/icons/hicolor/scalable/apps"
mkdir -p "$folder"
cat >"$folder/$id.svg" <<'SVG'
<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="512" height="512" viewBox="0 0 512 512">
  <defs>
    <radialGradient id="disc" cx="256" cy="256" r="256" gradientUnits="userSpaceOnUse">
      <stop offset="0" stop-color="#9D7BFF"/>
      <stop offset="1" stop-color="#3B2B8F"/>
    </radialGradient>
  </defs>
  <circle cx="256" cy="256" r="248" fill="url(#disc)"/>
  <g fill="none" stroke="#F4F1FF">
    <rect x="126" y="146" width="260" height="172" rx="18" stroke-width="18"/>
    <path d="M226 220 A30 42 0 0 1 286 220 M226 220 V224 M286 220 V224" stroke-width="14"/>
  </g>
  <g fill="#F4F1FF">
    <rect x="236" y="318" width="40" height="42"/>
    <rect x="186" y="356" width="140" height="20" rx="8"/>
    <rect x="214" y="222" width="84" height="64" rx="10"/>
  </g>
  <g fill="#3B2B8F">
    <circle cx="256" cy="248" r="8"/>
    <rect x="252" y="248" width="8" height="20"/>
  </g>
</svg>
SVG

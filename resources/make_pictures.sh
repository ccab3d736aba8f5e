#!/bin/bash
# Regenerates the project's own pictures (icon and backgrounds) with ImageMagick.
set -euo pipefail
cd "$(dirname "$0")"
IM=convert-im6.q16
command -v $IM >/dev/null || IM=convert
# Window icon: a rounded blue square with a white bar, at the usual icon sizes.
for s in 16 32 48 64 128 256; do
  r=$((s / 5)); m=$((s / 5))
  $IM -size ${s}x${s} xc:none \
    -fill '#1677FF' -draw "roundrectangle 0,0 $((s-1)),$((s-1)) $r,$r" \
    -fill white -draw "roundrectangle $m,$((s*2/5)) $((s-m-1)),$((s*3/5)) $((s/16+1)),$((s/16+1))" \
    png32:/tmp/tarvendo_icon_$s.png
done
$IM /tmp/tarvendo_icon_{16,32,48,64,128,256}.png app.ico
python3 fix_ico_masks.py app.ico
rm -f /tmp/tarvendo_icon_*.png
# Backgrounds: soft diagonal gradients with a few light shapes, 1792 x 1104.
make_bg() {
  local out="$1" from="$2" to="$3"
  $IM -size 1792x1104 gradient:"$from"-"$to" -distort SRT 20 \
    -fill 'rgba(255,255,255,0.10)' -draw 'circle 1450,250 1450,650' \
    -fill 'rgba(255,255,255,0.07)' -draw 'circle 250,950 250,1250' \
    -fill 'rgba(0,0,0,0.10)' -draw 'circle 900,1500 900,2100' \
    -quality 82 -sampling-factor 4:2:0 -strip "$out"
}
make_bg background1.jpg '#2F6FD8' '#0D2A66'
make_bg background2.jpg '#3AA17E' '#0C3B45'
make_bg background3.jpg '#7B4FD6' '#24125C'
# Product logo for the logo resources (RCDATA 202 and icon group 203): a violet-to-cyan
# rounded square with a white speech bubble.
for s in 32 64 128; do
  r=$((s * 22 / 100)); m=$((s * 18 / 100)); p=$((s * 7 / 100 + 1))
  $IM -size ${s}x${s} gradient:'#9A45FF'-'#18D7FF' \
    -stroke white -strokewidth $p -fill none \
    -draw "roundrectangle $m,$m $((s-m)),$((s/2+m/2)) $((s/11+1)),$((s/11+1))" \
    -stroke none -fill white -draw "polygon $m,$((s/2+m/2)) $((m-s/9)),$((s*4/5)) $((m+s/7)),$((s/2+m/2))" \
    \( -size ${s}x${s} xc:black -fill white -draw "roundrectangle 0,0 $((s-1)),$((s-1)) $r,$r" \) \
    -alpha off -compose CopyOpacity -composite \
    png32:/tmp/tarvendo_logo_$s.png
done
$IM /tmp/tarvendo_logo_{32,64,128}.png logo.ico
python3 fix_ico_masks.py logo.ico
rm -f /tmp/tarvendo_logo_*.png

#!/usr/bin/env bash
# Draws the window program's images into Kestrel/images/ (ImageMagick 6).
# The output is committed; run this only to change the artwork:
#   tools/artwork/make-images.sh [OUTDIR]
# The formats are part of the program's contract: PNG32 is RGBA, PNG24 is RGB without
# alpha, and the two GIFs repeat forever with fixed frame counts and delays. -strip keeps
# time stamps out of the files so that a re-run gives the same bytes.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
out=${1:-$root/Kestrel/images}
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# png ARGS... OUTPUT: the output comes last, as for convert.
png() {
    local args=("$@")
    local n=${#args[@]}
    convert "${args[@]:0:n-1}" -strip -define png:exclude-chunks=date,time "${args[n-1]}"
}

# Program icon: a blue globe with a grey open-end wrench across its lower right.
png -size 128x128 xc:none \
    -fill '#1f6fd1' -stroke '#0d3f80' -strokewidth 3 -draw 'circle 60,60 60,8' \
    -fill none -stroke '#9cc8ff' -strokewidth 3 \
    -draw 'ellipse 60,60 22,51 0,360' -draw 'line 60,9 60,111' \
    -draw 'line 9,60 111,60' -draw 'ellipse 60,60 51,18 0,360' \
    \( -size 128x128 xc:none -stroke '#3a3a3a' -strokewidth 2 -fill '#b8bcc2' \
       -draw 'polygon 62,102 96,68 104,76 70,110' \
       -draw 'circle 104,66 104,48' -draw 'circle 66,106 66,95' \
       \( -size 128x128 xc:none -fill black -draw 'polygon 100,62 122,40 128,60 110,72' \) \
       -compose DstOut -composite \) \
    -compose Over -composite \
    PNG32:"$out/Kestrel.png"

# "System": two computer screens, one behind the other.
png -size 128x128 xc:none \
    -stroke '#2b2b2b' -strokewidth 3 \
    -fill '#4a4f57' -draw 'roundrectangle 8,14 80,66 5,5' \
    -fill '#5aa0e6' -draw 'rectangle 14,20 74,58' \
    -fill '#4a4f57' -draw 'rectangle 38,66 50,78' -draw 'roundrectangle 26,78 62,84 3,3' \
    -fill '#4a4f57' -draw 'roundrectangle 44,40 120,96 5,5' \
    -fill '#7cc0ff' -draw 'rectangle 50,46 114,88' \
    -fill '#4a4f57' -draw 'rectangle 76,96 88,108' -draw 'roundrectangle 62,108 102,114 3,3' \
    PNG32:"$out/pc.png"

# Network card: a green board with chips, gold edge contacts and a port on its bracket.
png -size 128x128 xc:none \
    -stroke '#14502a' -strokewidth 2 -fill '#2e9b4f' -draw 'roundrectangle 10,28 108,88 4,4' \
    -stroke none -fill '#d9b23a' \
    -draw 'rectangle 24,88 30,100' -draw 'rectangle 34,88 40,100' \
    -draw 'rectangle 44,88 50,100' -draw 'rectangle 54,88 60,100' \
    -draw 'rectangle 64,88 70,100' -draw 'rectangle 74,88 80,100' \
    -fill '#1c1c1c' -draw 'rectangle 26,40 56,70' -draw 'rectangle 64,44 80,60' \
    -fill '#a9adb3' -stroke '#5d6166' -strokewidth 2 -draw 'rectangle 108,20 118,110' \
    -fill '#d0d3d6' -draw 'rectangle 92,44 116,70' \
    -fill '#2b2b2b' -stroke none -draw 'rectangle 98,50 112,64' \
    PNG32:"$out/NIC.png"

# Camera: a small industrial camera body with its lens, seen from the side.
png -size 32x32 xc:none \
    -stroke '#303030' -strokewidth 1 -fill '#5c6670' -draw 'roundrectangle 3,8 21,24 2,2' \
    -fill '#2a2a2a' -draw 'rectangle 21,10 28,22' \
    -fill '#8fb8e0' -stroke none -draw 'rectangle 28,12 30,20' \
    -fill '#f0c020' -draw 'rectangle 6,11 9,13' \
    PNG32:"$out/Device.png"

# Round badge with an exclamation mark: SIZE FILL MARK FILE (RGBA).
badge() {
    local s=$1 fill=$2 mark=$3 file=$4
    local c=$(( s / 2 )) r=$(( s / 2 - 4 )) w=$(( s / 12 ))
    local top=$(( s * 22 / 100 )) bot=$(( s * 60 / 100 )) dot=$(( s * 74 / 100 ))
    local dr=$(( s / 14 ))
    png -size "${s}x${s}" xc:none \
        -fill "$fill" -stroke '#00000040' -strokewidth 3 -draw "circle $c,$c $c,$((c - r))" \
        -stroke none -fill "$mark" -draw "rectangle $((c - w)),$top $((c + w - 1)),$bot" \
        -draw "circle $c,$dot $c,$((dot - dr))" \
        PNG32:"$file"
}
badge 128 '#d62828' white "$out/Warning_Red.png"
badge 128 '#f08c00' white "$out/Warning_Yellow.png"
# No alpha channel here: the small badge sits on a white square.
png -size 16x16 xc:white \
    -fill '#d62828' -stroke none -draw 'circle 7.5,7.5 7.5,0.5' \
    -fill white -draw 'rectangle 7,3 8,9' -draw 'rectangle 7,11 8,12' \
    PNG24:"$out/warning.png"

# Spinner: a wheel of spokes turning clockwise, its leading spoke darkest.
#   spinner SIZE SPOKES FRAMES DELAY_CS R_IN R_OUT WIDTH R G B FILE
spinner() {
    local size=$1 spokes=$2 frames=$3 delay=$4 rin=$5 rout=$6 width=$7
    local red=$8 green=$9 blue=${10} file=${11}
    local c f k
    c=$(awk -v s="$size" 'BEGIN { printf "%.2f", (s - 1) / 2 }')
    local list=()
    for ((f = 0; f < frames; f++)); do
        local draws=()
        for ((k = 0; k < spokes; k++)); do
            # The whole wheel turns by 1/FRAMES of a turn per frame (screen y points down,
            # so a growing angle is clockwise); spoke 0 leads, darkest, and the ones behind
            # it fade.
            read -r x1 y1 x2 y2 fade < <(awk -v c="$c" -v k="$k" -v f="$f" -v n="$spokes" \
                -v fr="$frames" -v ri="$rin" -v ro="$rout" 'BEGIN {
                    pi = atan2(0, -1)
                    a = -pi / 2 + 2 * pi * k / n + 2 * pi * f / fr
                    behind = (n - k) % n
                    fade = 0.85 * behind / (n - 1)
                    printf "%.2f %.2f %.2f %.2f %.2f\n", c + ri * cos(a), c + ri * sin(a),
                           c + ro * cos(a), c + ro * sin(a), fade }')
            # GIF has no partial transparency: fading spokes blend towards light grey.
            local rgb
            rgb=$(awk -v r="$red" -v g="$green" -v b="$blue" -v t="$fade" 'BEGIN {
                printf "#%02x%02x%02x", r + (225 - r) * t, g + (225 - g) * t, b + (225 - b) * t }')
            draws+=(-stroke "$rgb" -draw "line $x1,$y1 $x2,$y2")
        done
        convert -size "${size}x${size}" xc:none -fill none -strokewidth "$width" \
            -draw "stroke-linecap round" "${draws[@]}" "$tmp/f$(printf %02d "$f").png"
        list+=("$tmp/f$(printf %02d "$f").png")
    done
    convert -dispose Background -delay "$delay" "${list[@]}" -loop 0 +repage \
        -strip "$file"
}
spinner 32 12 12 5 7 14 3 110 110 110 "$out/progress.gif"
rm -f "$tmp"/f*.png
spinner 37 8 16 10 8 16 4 16 42 110 "$out/UpdateDeviceList.gif"

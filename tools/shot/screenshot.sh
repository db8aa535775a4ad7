#!/usr/bin/env bash
# Screenshots of the main window under a virtual X server, at the minimum size and at 1280x800,
# and of the splash window, the About box and the setup wizard:
#   tools/shot/screenshot.sh [OUTPUT-FOLDER] [SOURCE-FOLDER]
# The source folder (default: a folder of generated clips) is what the source page shows.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
out=${1:-$top/build/screenshots}
"$top/tools/deps.sh"
cmake -S "$top" -B "$top/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$top/build/release" --target vidlume-screenshot
mkdir -p "$out"
source=${2:-}
if [[ -z $source ]]; then
  source=$(mktemp -d)
  trap 'rm -rf "$source"' EXIT
  ffmpeg -v error -f lavfi -i testsrc2=size=320x240:rate=25 -f lavfi -i sine=frequency=440 -t 2 \
    -c:v libx264 -pix_fmt yuv420p -c:a aac "$source/Holiday by the sea.mp4"
  ffmpeg -v error -f lavfi -i sine=frequency=660 -t 3 "$source/Song.mp3"
  ffmpeg -v error -f lavfi -i sine=frequency=330 -t 1 "$source/Voice memo.wav"
  mkdir -p "$source/Archive"
fi
shot() { xvfb-run -a -s "-screen 0 1400x900x24" "$top/build/release/tools/shot/vidlume-screenshot" "$@"; }
for size in 800x560 1280x800; do
  shot "$size" "$out/main-window-$size.png" "$source"
done
# While a transfer runs (the converted files go to the videos folder of a scratch home).
scratch=$(mktemp -d)
HOME=$scratch XDG_CONFIG_HOME=$scratch/config shot 1280x800 "$out/main-window-transfer.png" "$source" busy
# At the smallest screen it fits: a transfer under way, a file that cannot be converted (its error
# window in front, with the reason), and the slide show after its first photo was moved down.
HOME=$scratch XDG_CONFIG_HOME=$scratch/config shot 1024x720 "$out/transfer-1024x720.png" "$source" busy
broken=$(mktemp -d)
cp "$source/Song.mp3" "$broken/"
head -c 200000 /dev/urandom >"$broken/Birthday party.mp4"
HOME=$scratch XDG_CONFIG_HOME=$scratch/config shot 1024x720 "$out/error-1024x720.png" "$broken" failed
show=$scratch/share/Norvex
mkdir -p "$show"
{
  echo '<?xml version="1.0"?>'
  echo '<slideshow>'
  for photo in "Beach sunset:orange:5.00" "Family dinner:darkred:2.50" "Mountain lake:steelblue:7.50" "Old town:olive:4.00"; do
    IFS=: read -r name colour seconds <<<"$photo"
    ffmpeg -v error -f lavfi -i "color=c=$colour:s=640x480" -frames:v 1 "$broken/$name.jpg"
    echo "<slide source=\"$broken/$name.jpg\" duration=\"$seconds\"/>"
  done
  echo '</slideshow>'
} >"$show/SlideShow.xml"
HOME=$scratch XDG_CONFIG_HOME=$scratch/config XDG_DATA_HOME=$scratch/share shot 1024x720 "$out/slide-show-1024x720.png" "$source" "Slide Show" reorder
rm -rf "$broken"
# The splash window, the About box and the setup wizard (with no answers stored yet).
for window in splash about wizard; do
  HOME=$scratch XDG_CONFIG_HOME=$scratch/config shot 1024x720 "$out/$window.png" "$source" "$window"
done
rm -rf "$scratch"

#!/usr/bin/env bash
# Vidlume as a user starts it (`vidlume -sendto="My Computer" -format=... -profile=...`, the whole
# process, release build) against the ffmpeg command line with the same encoder settings, in one
# run, on a 20-second 1080p H.264/AAC clip:
#   iPod and iPad profiles (H.264 + AAC in MP4), Windows Media, and MP3, Wave and M4A from the
#   video file;
#   the fixed cost of one conversion (a 0.4 s clip to the iPod profile);
#   100 one-second clips in one call against ffmpeg started once per clip;
#   one video DVD title (the clip authored as a PAL DVD folder) to the iPad profile, against
#   ffmpeg reading the title's VOB files joined;
#   one 4-minute audio CD track, from a CUE/BIN image standing in for a drive, to MP3, against
#   ffmpeg encoding the same raw samples with the mp3 row's LAME settings;
#   a slide show of 60 12-megapixel JPEGs, 2 s each, with music, to the iPod profile, against
#   ffmpeg's concat demuxer over the same pictures fitted into the same 720x576 frame at 25 fps.
# Each pair runs REPEAT times (default 3) alternately; the medians are compared. Prints, per row,
# the wall-time and peak-memory ratios (Vidlume / ffmpeg) and for video both outputs' SSIM
# against the source scaled into the output's frame. Goals: wall ratio at most 1.00 at equal
# SSIM, memory ratio at most 1.25, fixed cost within 0.1 s of ffmpeg's, the batch within 1.1x.
#   bench/vidlume-vs-ffmpeg.sh [ROW...]   rows: ipod ipad wmv mp3 wav m4a fixed batch dvd cd slides
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$top/tools/deps.sh"
build="$top/build/release"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target vidlume >/dev/null
vidlume="$build/app/vidlume"
repeat=${REPEAT:-3}
rows=("$@")
[[ ${#rows[@]} -gt 0 ]] || rows=(ipod ipad wmv mp3 wav m4a fixed batch dvd cd slides)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/run" QT_QPA_PLATFORM=offscreen
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
videos="$HOME/Videos"
src="$work/source-1080p.mp4"
ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i "testsrc2=size=1920x1080:rate=30:duration=20" \
  -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=20" -ac 2 \
  -c:v libx264 -preset veryfast -crf 18 -pix_fmt yuv420p -c:a aac -b:a 192k "$src"

# wall seconds and peak resident kilobytes of a command
measure() { /usr/bin/time -f "%e %M" -o "$work/time" "$@" >/dev/null 2>"$work/err" || { cat "$work/err" >&2; return 1; }; cat "$work/time"; }
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", (b > 0 ? a / b : 0) }'; }
ssim() { # output, width, height, how the reference is fitted (pad: letterbox, stretch)
  local fit="scale=$2:$3:force_original_aspect_ratio=decrease,pad=$2:$3:(ow-iw)/2:(oh-ih)/2"
  [[ $4 == stretch ]] && fit="scale=$2:$3"
  ffmpeg -nostdin -hide_banner -i "$1" -i "$src" -lavfi "[1:v]$fit,setsar=1[ref];[0:v]setsar=1[out];[out][ref]ssim" \
    -f null - 2>&1 | sed -n 's/.*All:\([0-9.]*\).*/\1/p' | tail -1
}

printf '%-8s %9s %9s %7s %9s %9s %7s  %s\n' row vidlume_s ffmpeg_s wall vidlume_kb ffmpeg_kb memory "SSIM vidlume / ffmpeg"
# row name, format, profile, output extension, ssim "W H fit" or "", ffmpeg arguments...
pair() {
  local name=$1 format=$2 profile=$3 ext=$4 frame=$5
  shift 5
  local ours_t=() ours_m=() peer_t=() peer_m=() t m
  for ((i = 0; i < repeat; i++)); do
    rm -rf "$videos"
    read -r t m < <(measure "$vidlume" -sendto="My Computer" -format="$format" ${profile:+-profile="$profile"} "$src")
    ours_t+=("$t") ours_m+=("$m")
    read -r t m < <(measure ffmpeg -nostdin -y -i "$src" "$@" "$work/peer.$ext")
    peer_t+=("$t") peer_m+=("$m")
  done
  local ot om pt pm q=""
  ot=$(printf '%s\n' "${ours_t[@]}" | median) om=$(printf '%s\n' "${ours_m[@]}" | median)
  pt=$(printf '%s\n' "${peer_t[@]}" | median) pm=$(printf '%s\n' "${peer_m[@]}" | median)
  if [[ -n $frame ]]; then
    # shellcheck disable=SC2086
    q="$(ssim "$videos/source-1080p.$ext" $frame) / $(ssim "$work/peer.$ext" $frame)"
  fi
  printf '%-8s %9s %9s %7s %9s %9s %7s  %s\n' "$name" "$ot" "$pt" "$(ratio "$ot" "$pt")" "$om" "$pm" "$(ratio "$om" "$pm")" "$q"
}

mp4="MPEG-4"
letterbox() { echo "scale=$1:$2:force_original_aspect_ratio=decrease,pad=$1:$2:(ow-iw)/2:(oh-ih)/2"; }
for row in "${rows[@]}"; do
  case $row in
  ipod)
    pair ipod "$mp4" "Apple iPod" mp4 "320 240 pad" -vf "$(letterbox 320 240)" -c:v libx264 -preset medium \
      -profile:v baseline -level 1.3 -b:v 600k -maxrate 768k -bufsize 2000k -c:a aac -b:a 128k -ar 44100 -movflags +faststart ;;
  ipad)
    pair ipad "$mp4" "Apple iPad" mp4 "1024 768 pad" -vf "$(letterbox 1024 768)" -c:v libx264 -preset medium \
      -profile:v main -level 3.1 -b:v 2000k -maxrate 14000k -bufsize 14000k -c:a aac -b:a 128k -ar 44100 -movflags +faststart ;;
  wmv)
    pair wmv "Windows Media Video (WMV)" "" wmv "320 240 pad" -vf "$(letterbox 320 240),fps=30" -c:v wmv2 -q:v 3 -g 300 \
      -c:a wmav2 -b:a 64k -ar 44100 -f asf ;;
  mp3) pair mp3 "LAME MP3 Encoded Audio (MP3)" "" mp3 "" -vn -c:a libmp3lame -b:a 128k ;;
  wav) pair wav "Wave Audio (WAV)" "" wav "" -vn -c:a pcm_s16le ;;
  m4a) pair m4a "MPEG-4 Audio, Advanced Audio Coding (AAC)" "" m4a "" -vn -c:a aac -b:a 128k -movflags +faststart ;;
  fixed)
    short="$work/short.mp4"
    ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i "testsrc2=size=320x240:rate=30:duration=0.4" \
      -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=0.4" -ac 2 -c:v libx264 -preset veryfast -c:a aac "$short"
    ot=() pt=()
    for ((i = 0; i < repeat * 3; i++)); do
      rm -rf "$videos"
      read -r t m < <(measure "$vidlume" -sendto="My Computer" -format="$mp4" -profile="Apple iPod" "$short"); ot+=("$t")
      read -r t m < <(measure ffmpeg -nostdin -y -i "$short" -vf "$(letterbox 320 240)" -c:v libx264 -preset medium \
        -profile:v baseline -level 1.3 -b:v 600k -maxrate 768k -bufsize 2000k -c:a aac -b:a 128k -ar 44100 \
        -movflags +faststart "$work/peer-short.mp4"); pt+=("$t")
    done
    o=$(printf '%s\n' "${ot[@]}" | median) p=$(printf '%s\n' "${pt[@]}" | median)
    printf '%-8s %9s %9s %7s  difference %s s (goal <= 0.1)\n' fixed "$o" "$p" "$(ratio "$o" "$p")" "$(awk -v a="$o" -v b="$p" 'BEGIN { printf "%.2f", a - b }')" ;;
  batch)
    mkdir -p "$work/clips"
    for ((i = 1; i <= 100; i++)); do
      ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i "testsrc2=size=320x240:rate=30:duration=1" \
        -f lavfi -i "sine=frequency=$((200 + i)):sample_rate=44100:duration=1" -ac 2 -c:v libx264 -preset ultrafast -c:a aac \
        "$work/clips/clip$i.mp4"
    done
    rm -rf "$videos"
    read -r o om < <(measure "$vidlume" -sendto="My Computer" -format="$mp4" -profile="Apple iPod" "$work"/clips/clip*.mp4)
    [[ $(find "$videos" -name '*.mp4' | wc -l) -eq 100 ]] || echo "batch: not every clip was converted" >&2
    start=$(date +%s.%N)
    for f in "$work"/clips/clip*.mp4; do
      ffmpeg -nostdin -y -loglevel error -i "$f" -vf "$(letterbox 320 240)" -c:v libx264 -preset medium -profile:v baseline \
        -level 1.3 -b:v 600k -maxrate 768k -bufsize 2000k -c:a aac -b:a 128k -ar 44100 -movflags +faststart "$work/peer-clip.mp4"
    done
    p=$(awk -v s="$start" -v e="$(date +%s.%N)" 'BEGIN { printf "%.2f", e - s }')
    printf '%-8s %9s %9s %7s  (goal <= 1.10)\n' batch "$o" "$p" "$(ratio "$o" "$p")" ;;
  dvd)
    # The clip as a PAL DVD's one title; both sides read it from the folder.
    dvd="$work/dvd"
    ffmpeg -nostdin -hide_banner -loglevel error -y -i "$src" -target pal-dvd -aspect 16:9 "$work/title.mpg"
    VIDEO_FORMAT=PAL dvdauthor -o "$dvd" -t "$work/title.mpg" >/dev/null 2>&1
    VIDEO_FORMAT=PAL dvdauthor -o "$dvd" -T >/dev/null 2>&1
    vobs=$(find "$dvd/VIDEO_TS" -name 'VTS_01_[1-9].VOB' | sort | paste -sd'|')
    ot=() om=() pt=() pm=()
    for ((i = 0; i < repeat; i++)); do
      rm -rf "$videos"
      read -r t m < <(VIDLUME_DRIVES="E=optical:$dvd" measure "$vidlume" -sendto="My Computer" -source="Video DVD" -drive=E: \
        -format="$mp4" -profile="Apple iPad"); ot+=("$t") om+=("$m")
      read -r t m < <(measure ffmpeg -nostdin -y -i "concat:$vobs" -map 0:v:0 -map 0:a:0 -vf "$(letterbox 1024 768)" -c:v libx264 \
        -preset medium -profile:v main -level 3.1 -b:v 2000k -maxrate 14000k -bufsize 14000k -c:a aac -b:a 128k -ar 44100 \
        -movflags +faststart "$work/peer-dvd.mp4"); pt+=("$t") pm+=("$m")
    done
    o=$(printf '%s\n' "${ot[@]}" | median) p=$(printf '%s\n' "${pt[@]}" | median)
    omed=$(printf '%s\n' "${om[@]}" | median) pmed=$(printf '%s\n' "${pm[@]}" | median)
    printf '%-8s %9s %9s %7s %9s %9s %7s\n' dvd "$o" "$p" "$(ratio "$o" "$p")" "$omed" "$pmed" "$(ratio "$omed" "$pmed")" ;;
  cd)
    # 4 minutes of CD audio (18000 sectors) as the image holds it, and a .cue naming the one track.
    ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=240" \
      -af "pan=stereo|c0=c0|c1=-0.5*c0" -f s16le -c:a pcm_s16le "$work/disc.bin"
    cp "$work/disc.bin" "$work/track.raw"
    printf 'FILE "disc.bin" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n' >"$work/disc.cue"
    ot=() om=() pt=() pm=()
    for ((i = 0; i < repeat; i++)); do
      rm -rf "$videos"
      read -r t m < <(VIDLUME_DRIVES="F=optical:$work/disc.cue" measure "$vidlume" -sendto="My Computer" \
        -format="LAME MP3 Encoded Audio (MP3)" -source="Audio CD" -drive=F:); ot+=("$t") om+=("$m")
      read -r t m < <(measure ffmpeg -nostdin -y -f s16le -ar 44100 -ac 2 -i "$work/track.raw" -c:a libmp3lame -b:a 128k \
        "$work/peer-cd.mp3"); pt+=("$t") pm+=("$m")
    done
    [[ -s "$videos/Audio CD - Track 1.mp3" ]] || echo "cd: the track was not converted" >&2
    o=$(printf '%s\n' "${ot[@]}" | median) p=$(printf '%s\n' "${pt[@]}" | median)
    om=$(printf '%s\n' "${om[@]}" | median) pm=$(printf '%s\n' "${pm[@]}" | median)
    printf '%-8s %9s %9s %7s %9s %9s %7s\n' cd "$o" "$p" "$(ratio "$o" "$p")" "$om" "$pm" "$(ratio "$om" "$pm")" ;;
  slides)
    # The show the program keeps in its data folder, and the same pictures as a concat list.
    mkdir -p "$work/photos" "$HOME/.local/share/Norvex"
    ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i "sine=frequency=330:sample_rate=44100:duration=150" -ac 2 \
      -c:a libmp3lame -b:a 192k "$work/music.mp3"
    {
      echo '<?xml version="1.0"?>'
      echo '<slideshow>'
      for ((i = 1; i <= 60; i++)); do
        ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i "testsrc2=size=4000x3000:rate=1,hue=h=$((i * 6))" -frames:v 1 \
          -q:v 3 "$work/photos/photo$i.jpg"
        echo "  <slide source=\"$work/photos/photo$i.jpg\" duration=\"2.00\"/>"
        printf "file '%s'\nduration 2\n" "$work/photos/photo$i.jpg" >>"$work/photos.txt"
      done
      echo "  <audio source=\"$work/music.mp3\"/>"
      echo '</slideshow>'
    } >"$HOME/.local/share/Norvex/SlideShow.xml"
    # The concat demuxer takes the last picture's duration only when it is listed once more.
    echo "file '$work/photos/photo60.jpg'" >>"$work/photos.txt"
    ot=() om=() pt=() pm=()
    for ((i = 0; i < repeat; i++)); do
      rm -rf "$videos"
      read -r t m < <(XDG_DATA_HOME="$HOME/.local/share" measure "$vidlume" -sendto="My Computer" -source="Slide Show" \
        -format="$mp4" -profile="Apple iPod"); ot+=("$t") om+=("$m")
      read -r t m < <(measure ffmpeg -nostdin -y -f concat -safe 0 -i "$work/photos.txt" -i "$work/music.mp3" -map 0:v -map 1:a \
        -vf "$(letterbox 720 576),fps=25,$(letterbox 320 240)" -t 120 -c:v libx264 -preset medium -profile:v baseline -level 1.3 \
        -b:v 600k -maxrate 768k -bufsize 2000k -c:a aac -b:a 128k -ar 44100 -movflags +faststart "$work/peer-slides.mp4"); pt+=("$t") pm+=("$m")
    done
    [[ -s "$videos/Slide Show.mp4" ]] || echo "slides: the show was not converted" >&2
    o=$(printf '%s\n' "${ot[@]}" | median) p=$(printf '%s\n' "${pt[@]}" | median)
    om=$(printf '%s\n' "${om[@]}" | median) pm=$(printf '%s\n' "${pm[@]}" | median)
    printf '%-8s %9s %9s %7s %9s %9s %7s\n' slides "$o" "$p" "$(ratio "$o" "$p")" "$om" "$pm" "$(ratio "$om" "$pm")" ;;
  *) echo "unknown row $row" >&2; exit 2 ;;
  esac
done

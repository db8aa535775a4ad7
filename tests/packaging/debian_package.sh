#!/usr/bin/env bash
# Makes the Debian package of the build tree, installs it with apt-get as a user would, converts a
# clip with the installed program from a folder of its own, and removes the package again.
# Root only (the test machine is throwaway); skipped (77) when a vidlume package is installed
# already, which this test must not replace or remove.
#   debian_package.sh BUILD-FOLDER
set -euo pipefail
build=$1
[[ $(id -u) -eq 0 ]] || { echo "not root: the package is not installed"; exit 77; }
if [[ $(dpkg-query -W -f='${Status}' vidlume 2>/dev/null || true) == *" installed" ]]; then
  echo "a vidlume package is installed already; leaving it alone"
  exit 77
fi
tmp=$(mktemp -d)
installed=0
cleanup() {
  ((installed)) && DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq -o DPkg::Lock::Timeout=300 vidlume >/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# gzip: quicker than the release package's xz, and the test's package is thrown away.
cpack --config "$build/CPackConfig.cmake" -B "$tmp/package" -D CPACK_DEBIAN_COMPRESSION_TYPE=gzip >"$tmp/cpack.log" \
  || { cat "$tmp/cpack.log"; fail "cpack"; }
deb=$(ls "$tmp"/package/vidlume_*.deb)

# The package's fields: the libraries found from the program, the programs it starts named.
dpkg-deb -f "$deb" Package Depends Recommends >"$tmp/fields"
depends=$(sed -n 's/^Depends: //p' "$tmp/fields")
recommends=$(sed -n 's/^Recommends: //p' "$tmp/fields")
for package in genisoimage qt6-qpa-plugins libqt6widgets6 libavcodec59 libc6; do
  [[ ", $depends," == *", $package"[\ ,]* ]] || fail "Depends lacks $package: $depends"
done
for package in yt-dlp ffmpeg; do
  [[ ", $recommends," == *", $package,"* ]] || fail "Recommends lacks $package: $recommends"
done
dpkg-deb -c "$deb" | awk '{ print $6 }' >"$tmp/contents"
for file in ./usr/bin/vidlume ./usr/share/applications/vidlume.desktop ./usr/share/kio/servicemenus/vidlume.desktop \
  ./usr/share/metainfo/org.vidlume.Vidlume.metainfo.xml ./usr/share/man/man1/vidlume.1.gz \
  ./usr/share/bash-completion/completions/vidlume ./usr/share/icons/hicolor/256x256/apps/vidlume.png \
  ./usr/share/doc/vidlume/README.md; do
  grep -qxF "$file" "$tmp/contents" || fail "the package lacks $file"
done

installed=1
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends -o DPkg::Lock::Timeout=300 "$deb" >"$tmp/apt.log" 2>&1 \
  || { cat "$tmp/apt.log"; fail "apt-get install"; }

# The user's view: the program on PATH, from a folder of its own, with a home of its own.
export HOME=$tmp/home XDG_CONFIG_HOME=$tmp/home/.config XDG_DATA_HOME=$tmp/home/.local/share
mkdir -p "$HOME" "$tmp/elsewhere" "$tmp/clips"
cd "$tmp/elsewhere"
[[ $(command -v vidlume) == /usr/bin/vidlume ]] || fail "vidlume is not /usr/bin/vidlume on PATH"
/usr/bin/vidlume --version | grep -qE '^Vidlume [0-9]+\.[0-9]+\.[0-9]+\.[0-9]+$' || fail "--version"
# (Container images often tell dpkg to leave manual pages out.)
if ! grep -qs '^path-exclude.*/usr/share/man' /etc/dpkg/dpkg.cfg.d/*; then
  [[ $(man -w vidlume) == /usr/share/man/man1/vidlume.1.gz ]] || fail "man does not find the manual"
fi
ffmpeg -v error -f lavfi -i testsrc2=size=160x120:rate=25 -f lavfi -i sine=frequency=440 -t 1 \
  -c:v libx264 -pix_fmt yuv420p -c:a aac "$tmp/clips/clip.mp4"
vidlume -sendto="My Computer" ../clips/clip.mp4 2>"$tmp/run.log" || { cat "$tmp/run.log"; fail "the installed program did not convert"; }
converted=$HOME/Videos/clip.mp4
[[ -f $converted ]] || { cat "$tmp/run.log"; fail "no $converted"; }
[[ $(ffprobe -v error -select_streams v:0 -show_entries stream=codec_name -of csv=p=0 "$converted") == h264 ]] \
  || fail "$converted has no H.264 video"
cd /
DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq -o DPkg::Lock::Timeout=300 vidlume >/dev/null
installed=0
[[ ! -e /usr/bin/vidlume ]] || fail "/usr/bin/vidlume is still there after removal"
echo "package ok"

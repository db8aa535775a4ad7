#!/usr/bin/env bash
# Installs what Vidlume needs, builds the release build, makes the Debian package of it
# (build/release/vidlume_<version>_<arch>.deb) and installs that with apt-get:
#   tools/package.sh             build and install
#   tools/package.sh --no-install   only build the package
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$top/tools/deps.sh"
build="$top/build/release"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target vidlume vidlume_manual
rm -f "$build"/vidlume_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/vidlume_*.deb)
echo "$deb"
[[ ${1:-} == --no-install ]] && exit 0
sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "$deb"

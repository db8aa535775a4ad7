#!/usr/bin/env bash
# Redraws the program's icons (dist/icons/hicolor/<N>x<N>/apps/vidlume.png) after a change to
# drawicon.cpp; the PNGs are committed.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=$(mktemp -d)
trap 'rm -rf "$build"' EXIT
cmake -S "$here" -B "$build" -G Ninja >/dev/null
cmake --build "$build" >/dev/null
rm -rf "$here/hicolor"
"$build/vidlume_drawicon" "$here/hicolor"

#!/usr/bin/env bash
# Installs the build folder BUILD with PREFIX into a temporary DESTDIR and checks the tree.
# The build's install manifest is put back afterwards, so that it still lists what a real
# install put in place (the README removes an install with it).
set -euo pipefail
[ $# -eq 3 ] || { echo "usage: $0 BUILD PREFIX VERSION" >&2; exit 2; }
destdir=$(mktemp -d)
manifest="$1/install_manifest.txt"
saved=$(mktemp)
had_manifest=0
[ -f "$manifest" ] && cp "$manifest" "$saved" && had_manifest=1
restore() {
  if [ $had_manifest = 1 ]; then mv "$saved" "$manifest"; else rm -f "$manifest" "$saved"; fi
  rm -rf "$destdir"
}
trap restore EXIT
DESTDIR="$destdir" cmake --install "$1" --prefix "$2" >/dev/null
bash "$(dirname "$0")/../../scripts/check-installed.sh" "$destdir" "$2" "$3"

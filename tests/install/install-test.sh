#!/usr/bin/env bash
# Installs the build folder BUILD with PREFIX into a temporary DESTDIR and checks the tree.
set -euo pipefail
[ $# -eq 3 ] || { echo "usage: $0 BUILD PREFIX VERSION" >&2; exit 2; }
destdir=$(mktemp -d)
trap 'rm -rf "$destdir"' EXIT
DESTDIR="$destdir" cmake --install "$1" --prefix "$2" >/dev/null
bash "$(dirname "$0")/../../scripts/check-installed.sh" "$destdir" "$2" "$3"

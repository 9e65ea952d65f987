#!/usr/bin/env bash
# Builds zezizuvoz and starts it with the arguments given (bash scripts/run.sh [FOLDER]); a
# relative FOLDER is taken from the folder the script is run in.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" -j"$(nproc)" --target zezizuvoz
exec "$root/build/app/zezizuvoz" "$@"

#!/usr/bin/env bash
# Builds zezizuvoz and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target zezizuvoz
exec build/app/zezizuvoz "$@"

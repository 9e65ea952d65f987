#!/usr/bin/env bash
# Builds the Debian package zezizuvoz_<version>_<architecture>.deb in build-package/ (the
# program alone, built as the tests build it and stripped) and prints its path; what the
# build says goes to standard error.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="$(nproc)"
[ "$jobs" -le 8 ] || jobs=8
cmake -S . -B build-package -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEZ_WARNINGS_AS_ERRORS=OFF \
  -DZEZ_BUILD_TESTS=OFF -DZEZ_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build build-package -j"$jobs" >&2
rm -f build-package/zezizuvoz_*.deb
(cd build-package && cpack -G DEB >&2)
ls "$PWD"/build-package/zezizuvoz_*.deb

#!/usr/bin/env bash
# Builds everything and runs every test: once as released, once under AddressSanitizer and
# UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="$(nproc)"
export QT_QPA_PLATFORM=offscreen

bash scripts/format-check.sh

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEZ_WARNINGS_AS_ERRORS=ON >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DZEZ_WARNINGS_AS_ERRORS=ON \
  -DZEZ_SANITIZE=address,undefined -DZEZ_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build build-asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp" \
UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j"$jobs"

# The change monitor's threads, the journal's sync thread and the folder tree's workers under
# ThreadSanitizer. Qt is not instrumented, so only what our code does is checked (see
# scripts/tsan.supp).
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DZEZ_WARNINGS_AS_ERRORS=ON \
  -DZEZ_SANITIZE=thread -DZEZ_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build build-tsan -j"$jobs" --target test_core test_shell test_platform
TSAN_OPTIONS="suppressions=$PWD/scripts/tsan.supp ignore_noninstrumented_modules=1 halt_on_error=1" \
  ctest --test-dir build-tsan --output-on-failure -j"$jobs" -R 'ChangeMonitor|ChangeNotify|RunJournal|Parallel|ShellNamespace|FolderTree'

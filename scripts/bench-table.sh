#!/usr/bin/env bash
# Runs every benchmark program of a build and writes docs/BENCHMARKS.md: the table of each
# figure beside the limit measured in the same run, from the "figure | ..." rows the programs
# print (BenchMain's PrintFigure). The programs' whole output is kept in the log folder.
#
#   bash scripts/bench-table.sh [build folder] [log folder]
#
# With BENCH_TABLE_FROM_LOGS=1 nothing runs again: the table is made from the logs there.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
logs="${2:-$build/bench-logs}"
table="$root/docs/BENCHMARKS.md"
mkdir -p "$logs"

# Each run: a program and its arguments; the log is named after both.
runs=(
  "bench_platform"
  "bench_rename"
  "bench_rename --entries=1000000"
  "bench_history"
  "bench_chains"
  "bench_batch"
  "bench_capture"
  "bench_check_list"
  "bench_check_list --entries=1000000"
  "bench_preview"
  "bench_file_list_view"
  "bench_folder_tree"
  "bench_change_monitor"
  "bench_text_forms"
)

logName() { echo "$1" | tr ' =' '__' | tr -d '-'; }

if [ "${BENCH_TABLE_FROM_LOGS:-0}" != 1 ]; then
  for run in "${runs[@]}"; do
    read -r program arguments <<<"$run"
    if [ ! -x "$build/bench/$program" ]; then
      echo "bench-table: $program is not built, left out" >&2
      continue
    fi
    echo "bench-table: $run" >&2
    # shellcheck disable=SC2086
    QT_QPA_PLATFORM=offscreen "$build/bench/$program" $arguments \
      >"$logs/$(logName "$run").log" 2>&1 || echo "bench-table: $run failed" >&2
  done
fi

{
  echo "# Benchmark figures"
  echo
  echo "Each figure beside the physical limit (or the fastest fair peer) measured in the same run,"
  echo "as the benchmarks under \`bench/\` print them. Regenerate with"
  echo "\`bash scripts/bench-table.sh\` after a build with benchmarks."
  echo
  echo "Measured $(date -u +%Y-%m-%d) at commit \`$(git -C "$root" rev-parse --short HEAD)\` on"
  echo "$(nproc) cores of $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1),"
  echo "shared with other work while it ran; a ratio is the steadier number."
  echo
  echo "| program | what | figure | limit | limit's figure | ratio | goal |"
  echo "| --- | --- | --- | --- | --- | --- | --- |"
  for run in "${runs[@]}"; do
    log="$logs/$(logName "$run").log"
    [ -f "$log" ] || continue
    grep '^figure | ' "$log" | while IFS= read -r row; do
      # figure | what | figure | limit | limit's figure | ratio | goal
      echo "| \`$run\` ${row#figure } |"
    done
  done
} >"$table"
echo "bench-table: wrote docs/BENCHMARKS.md" >&2

#!/usr/bin/env bash
# Installs what is needed, builds optimised (./build-bench, Release), and runs
# the benchmarks: vnxbench (the parts of the path, each beside its reference
# or alone) and vnxappbench (an application's GL calls through the whole
# path beside llvmpipe). Arguments go to both programs, e.g.
# --benchmark_filter=GLApp; a program none of whose benchmarks the filter
# names is not run. Pin the run to one core (taskset -c N scripts/bench.sh)
# to see what one core does.
#
#   scripts/bench.sh --compare REV [ROUNDS]
# compares the application-level benchmark of revision REV with the working
# tree's (scripts/bench-compare.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ ${1:-} == --compare ]]; then
  shift
  exec scripts/bench-compare.sh "$@"
fi
scripts/install-deps.sh
source scripts/cmake-options.sh
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! { configure build-bench -DCMAKE_BUILD_TYPE=Release -DVNX_BUILD_TESTS=OFF -DVNX_BUILD_BENCH=ON &&
       cmake --build build-bench -j"${VNX_BENCH_JOBS:-$(nproc)}" --target vnxbench vnxappbench; } >"$log" 2>&1; then
  cat "$log" >&2
  echo "scripts/bench.sh: the build failed" >&2
  exit 1
fi
for program in vnxbench vnxappbench; do
  if [[ -n $(build-bench/bin/$program --benchmark_list_tests "$@" 2>/dev/null) ]]; then
    build-bench/bin/$program "$@"
  fi
done

#!/usr/bin/env bash
# Compares the application-level benchmark (vnxappbench: an application's GL
# calls through the whole path, beside llvmpipe) of revision REV with the
# working tree's, so that a change's cost is seen before it lands:
#
#   scripts/bench-compare.sh REV [ROUNDS]     (or scripts/bench.sh --compare REV [ROUNDS])
#
# REV is checked out as a git worktree in a temporary folder and built
# there in a build folder of its own; the working tree is built in
# ./build-bench; both Release, as scripts/bench.sh builds. A revision that
# does not have the benchmark yet gets the working tree's (bench/app/) to
# build against its own libraries. Then the two programs run in turn,
# ROUNDS times each (default 5), the first of each round alternating, all
# pinned to one core, and the script prints per case the median over the
# runs of each program's ns a vertex (the CPU time of every thread of the
# path; each run prints the median of its frames, an older revision's run
# the mean), the change in percent (negative: the working tree
# is faster), and llvmpipe's culling figure measured beside each: it runs
# the same code in both, so where its two medians differ the machine's
# noise does too.
#
# Environment:
#   VNX_BENCH_CPU       the core to pin to (default: the last the shell may use)
#   VNX_BENCH_MIN_TIME  seconds of our side's time a case runs a round (default 0.5)
#   VNX_BENCH_FILTER    which cases (a --benchmark_filter regex; default all)
#   VNX_BENCH_JOBS      parallel compiles (default: every processor)
#   VNX_BENCH_KEEP=1    keep the temporary folder (REV's worktree and build)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

if [[ $# -lt 1 || $# -gt 2 || ${1:-} == -* ]]; then
  echo "usage: scripts/bench-compare.sh REV [ROUNDS]" >&2
  exit 2
fi
rev=$(git rev-parse --verify --quiet "$1^{commit}") || {
  echo "scripts/bench-compare.sh: no revision $1" >&2
  exit 2
}
rounds=${2:-5}
if ! [[ $rounds =~ ^[1-9][0-9]*$ ]]; then
  echo "scripts/bench-compare.sh: ROUNDS must be a positive whole number, not $rounds" >&2
  exit 2
fi
jobs=${VNX_BENCH_JOBS:-$(nproc)}
min_time=${VNX_BENCH_MIN_TIME:-0.5}
filter=${VNX_BENCH_FILTER:-GLApp}

# The last processor of the ones this shell may run on.
last_cpu() {
  local list part
  list=$(sed -n 's/^Cpus_allowed_list:[[:space:]]*//p' /proc/self/status)
  part=${list##*,}
  echo "${part##*-}"
}
cpu=${VNX_BENCH_CPU:-$(last_cpu)}

scripts/install-deps.sh

tmp=$(mktemp -d)
cleanup() {
  if [[ ${VNX_BENCH_KEEP:-0} == 1 ]]; then
    echo "kept $tmp (remove it with: git worktree remove --force $tmp/src; rm -rf $tmp)" >&2
    return
  fi
  git -C "$root" worktree remove --force "$tmp/src" >/dev/null 2>&1 || true
  rm -rf "$tmp"
  git -C "$root" worktree prune >/dev/null 2>&1 || true
}
trap cleanup EXIT

# build TREE BUILD_DIR LOG: configures and builds the benchmark of the
# source tree TREE (Release, with ninja and ccache when installed).
build() {
  (
    cd "$1"
    source "$root/scripts/cmake-options.sh"
    configure "$2" -DCMAKE_BUILD_TYPE=Release -DVNX_BUILD_TESTS=OFF -DVNX_BUILD_BENCH=ON &&
      cmake --build "$2" -j"$jobs" --target vnxappbench
  ) >"$3" 2>&1 || {
    cat "$3" >&2
    echo "scripts/bench-compare.sh: the build of $1 failed" >&2
    exit 1
  }
}

short=$(git rev-parse --short "$rev")
echo "== checking out $short into $tmp/src" >&2
git worktree add --detach --quiet "$tmp/src" "$rev"
if [[ ! -f $tmp/src/bench/app/CMakeLists.txt ]]; then
  if [[ ! -f $tmp/src/bench/CMakeLists.txt ]]; then
    echo "scripts/bench-compare.sh: $short has no benchmarks to build the application benchmark beside" >&2
    exit 1
  fi
  echo "== $short has no application benchmark: building the working tree's against it" >&2
  cp -r "$root/bench/app" "$tmp/src/bench/app"
  # and the clocks it reads, shared with vnxbench
  [[ -f $tmp/src/bench/cpu_clock.h ]] || cp "$root/bench/cpu_clock.h" "$tmp/src/bench/"
  printf '\nadd_subdirectory(app)\n' >>"$tmp/src/bench/CMakeLists.txt"
fi
echo "== building $short" >&2
build "$tmp/src" "$tmp/build" "$tmp/build-rev.log"
echo "== building the working tree (build-bench)" >&2
build "$root" "$root/build-bench" "$tmp/build-work.log"

programs=("$tmp/build/bin/vnxappbench" "$root/build-bench/bin/vnxappbench")
labels=(rev work)
echo "== $rounds rounds on processor $cpu, $min_time s a case (load: $(cut -d' ' -f1-3 /proc/loadavg))" >&2
results=$tmp/results.csv
: >"$results"
for ((round = 0; round < rounds; ++round)); do
  for k in 0 1; do
    i=$(((round + k) % 2))
    echo "   round $((round + 1)): ${labels[i]}" >&2
    taskset -c "$cpu" "${programs[i]}" --benchmark_filter="$filter" --benchmark_min_time="$min_time" \
      --benchmark_format=csv 2>/dev/null | sed "s/^/${labels[i]},/" >>"$results"
  done
done

# Per case and side, the medians of ns and cull_ns over the rounds; the
# columns are found by name in the CSV's header.
awk -F, -v rev="$short" '
  function median(list,    a, n, t, i, j) {
    n = split(list, a, " ")
    for (i = 2; i <= n; ++i)
      for (j = i; j > 1 && a[j - 1] + 0 > a[j] + 0; --j) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
  }
  $2 == "name" {
    for (c = 3; c <= NF; ++c) { h = $c; gsub(/"/, "", h); col[h] = c }
    next
  }
  $2 ~ /^"BM_/ {
    name = $2; gsub(/"/, "", name); sub(/^BM_GLApp\//, "", name); sub(/\/manual_time$/, "", name)
    if (col["error_occurred"] && $(col["error_occurred"]) == "true") { err[name] = $(col["error_message"]); next }
    if (!(name in seen)) { seen[name] = 1; order[++cases] = name }
    ns[$1, name] = ns[$1, name] " " $(col["ns"])
    cull[$1, name] = cull[$1, name] " " $(col["cull_ns"])
  }
  END {
    printf "%-20s %12s %12s %8s   %s\n", "ns a vertex", rev, "working", "change", "llvmpipe culling (" rev " / working)"
    for (i = 1; i <= cases; ++i) {
      name = order[i]
      if (!(("rev", name) in ns) || !(("work", name) in ns)) { printf "%-20s missing in one of the two\n", name; continue }
      a = median(ns["rev", name]); b = median(ns["work", name])
      printf "%-20s %12.1f %12.1f %+7.1f%%   %.1f / %.1f\n", name, a, b, (b - a) / a * 100,
             median(cull["rev", name]), median(cull["work", name])
    }
    for (name in err) printf "%-20s skipped: %s\n", name, err[name]
    if (cases == 0) { print "no results"; exit 1 }
  }' "$results"

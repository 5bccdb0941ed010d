#!/usr/bin/env bash
# Installs what is needed and tests two builds. First the default
# configuration without sanitizers (./build-default): every target must link,
# every test must pass, and the simulator must find the GL server's pixel
# formats. Then a build with AddressSanitizer and UndefinedBehaviorSanitizer
# (./build-test), every test again, and last the fuzz targets. Fails when a
# build or a test fails. Ninja and ccache, when installed, speed up the builds.
# Each phase prints the seconds it took, and the run ends with all of them.
set -euo pipefail
cd "$(dirname "$0")/.."

# phase NAME COMMAND...: runs the command and records its wall-clock seconds.
phases=()
phase() {
  local name=$1 start=$SECONDS
  shift
  echo "== ${name}" >&2
  "$@"
  phases+=("$(printf '%-28s %5d s' "$name" $((SECONDS - start)))")
  echo "== ${name}: $((SECONDS - start)) s" >&2
}
print_phases() {
  echo "== phase times" >&2
  printf '   %s\n' "${phases[@]}" >&2
}
trap print_phases EXIT

phase "install" scripts/install-deps.sh
source scripts/cmake-options.sh

# cpus_spec: the processors this run may use, as CTest's resource "cpus"
# (the file CTest reads with --resource-spec-file): each test of a test program runs on
# one of them alone (tests/on_cpu.sh).
cpus_spec() {
  local list part id sep=""
  local -a parts ids=()
  list=$(sed -n 's/^Cpus_allowed_list:[[:space:]]*//p' /proc/self/status)
  IFS=, read -ra parts <<<"$list"
  for part in "${parts[@]}"; do
    if [[ $part == *-* ]]; then
      mapfile -t -O "${#ids[@]}" ids < <(seq "${part%-*}" "${part#*-}")
    else
      ids+=("$part")
    fi
  done
  printf '{"version": {"major": 1, "minor": 0}, "local": [{"cpus": ['
  for id in "${ids[@]}"; do
    printf '%s{"id": "%s", "slots": 1}' "$sep" "$id"
    sep=", "
  done
  printf ']}]}\n'
}
# tests DIR: runs every test of the build folder DIR, a test a processor.
tests() {
  cpus_spec >"$1/cpus.json"
  ctest --test-dir "$1" -j"$(nproc)" --resource-spec-file "$PWD/$1/cpus.json" --output-on-failure
}

# The default configuration, as a user builds it, with the benchmark program
# (built, not run: scripts/bench.sh runs it optimised) so that it keeps linking.
phase "configure default" configure build-default -DVNX_BUILD_BENCH=ON
phase "build default" cmake --build build-default -j"$(nproc)"
phase "test default" tests build-default
sim=$(build-default/bin/vnxsim --board quad)
if ! grep -Eq '^OpenGL: [1-9][0-9]* pixel formats offered' <<<"$sim"; then
  printf '%s\n' "$sim" >&2
  echo "scripts/test.sh: vnxsim lists no pixel formats in the default build" >&2
  exit 1
fi

# With the sanitizers. The board model's drawing, half of the run's time,
# is left to UndefinedBehaviorSanitizer's checks of arithmetic here; the
# fuzz targets' build below checks it with AddressSanitizer and the checks
# of pointers too.
phase "configure sanitizers" configure build-test -DCMAKE_BUILD_TYPE=Debug -DVNX_SANITIZE=ON \
  -DVNX_SANITIZE_BOARD_DRAWING=OFF
phase "build sanitizers" cmake --build build-test -j"$(nproc)"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
phase "test sanitizers" tests build-test

# The fuzz targets need clang: a second, small build runs them.
phase "fuzz (build and run)" scripts/fuzz.sh

# Sourced by scripts/test.sh and scripts/fuzz.sh from the project root.
# Sets `cmake_options` to the options every configure of theirs passes.
#
# Ninja, when installed, runs the builds: it starts a program's compiles
# while the libraries it links are still being built, where make waits for
# each library first, which leaves cores idle on a small machine.
#
# ccache, when installed, compiles through a cache that a checkout in
# another folder of the machine also finds: paths under the project root
# are hashed relative to it, the build folder is left out of the hash, and
# debug information names the sources relative to the root
# (./gl/server/...), so that no object carries the checkout's folder.
#
# The builds carry line tables only (-g1): a failure's backtrace and the
# sanitizers' reports name functions, files and lines from them, and full
# debug information takes a third of a test program's compile time.
cmake_options=(-DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"
               -DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1)
if command -v ninja >/dev/null; then
  cmake_options+=(-G Ninja)
fi
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR=$PWD
  export CCACHE_NOHASHDIR=1
  cmake_options+=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache
                  "-DCMAKE_C_FLAGS=${CFLAGS:-} -ffile-prefix-map=$PWD=."
                  "-DCMAKE_CXX_FLAGS=${CXXFLAGS:-} -ffile-prefix-map=$PWD=.")
fi

# configure DIR OPTION...: configures the build folder DIR, first emptying
# it when an earlier configure chose another generator (CMake refuses to
# switch one).
configure() {
  local dir=$1
  shift
  if [[ -f $dir/CMakeCache.txt ]]; then
    local made_with wanted=Ninja
    made_with=$(sed -n 's/^CMAKE_GENERATOR:INTERNAL=//p' "$dir/CMakeCache.txt")
    command -v ninja >/dev/null || wanted="Unix Makefiles"
    [[ $made_with == "$wanted" ]] || rm -rf "$dir"
  fi
  cmake -S . -B "$dir" "${cmake_options[@]}" "$@" >/dev/null
}

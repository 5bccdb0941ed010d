# Sourced by scripts/test.sh and scripts/fuzz.sh from the project root.
# Sets `launcher` to the CMake options that compile through ccache, when it
# is installed, so that a checkout in another folder of the machine finds
# what this one compiled: paths under the project root are hashed relative
# to it, the build folder is left out of the hash, and debug information
# names the sources relative to the root (./gl/server/...), so that no
# object carries the checkout's folder.
launcher=()
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR=$PWD
  export CCACHE_NOHASHDIR=1
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache
            "-DCMAKE_C_FLAGS=${CFLAGS:-} -ffile-prefix-map=$PWD=."
            "-DCMAKE_CXX_FLAGS=${CXXFLAGS:-} -ffile-prefix-map=$PWD=.")
fi

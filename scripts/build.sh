#!/usr/bin/env bash
# Configures and builds one build tree.
# Usage: scripts/build.sh [build-dir] [--windows] [cmake options...] [-- targets...]
# Without targets everything is built. --windows cross-builds for Windows with
# mingw-w64 (cmake/mingw-w64-x86_64.cmake); its tests run under Wine.
# Compiles through ccache when it is installed, so build trees of the same
# sources share their objects.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
dir="${1:-$here/build}"
shift || true

options=()
targets=()
while [ $# -gt 0 ]; do
  if [ "$1" = "--" ]; then
    shift
    targets=("$@")
    break
  fi
  if [ "$1" = "--windows" ]; then
    options+=("-DCMAKE_TOOLCHAIN_FILE=$here/cmake/mingw-w64-x86_64.cmake")
  else
    options+=("$1")
  fi
  shift
done

if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$here}"
  # With debug information ccache keys each object on the folder it was
  # compiled in, so no two trees would share one; the paths the objects hold
  # are relative to the source tree (CCACHE_BASEDIR), the same from any tree.
  export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-true}"
  options+=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$here" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${options[@]}" >/dev/null
ninja -C "$dir" "${targets[@]}"

#!/usr/bin/env bash
# Configures and builds one target: native, native-asan or win32; with
# CMake target names after it, only those (and what they need).
#   scripts/build.sh TARGET [CMAKE_TARGET...]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/.." && pwd)
target=$1
shift
deps=$(bash "$here/bootstrap.sh" --print-prefix)
dir=$repo/build/$target
args=(-S "$repo" -B "$dir" -G Ninja -DLUMORA_DEPS_PREFIX="$deps")
case $target in
  native) ;;
  native-asan) args+=(-DLUMORA_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug) ;;
  win32)
    args+=(-DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-i686.cmake"
           -DCMAKE_CROSSCOMPILING_EMULATOR="$repo/scripts/wine-exec.sh") ;;
  *) echo "unknown target $target" >&2; exit 2 ;;
esac
if [ ! -f "$dir/build.ninja" ]; then
  cmake "${args[@]}" >/dev/null
fi
if [ $# -gt 0 ]; then
  cmake --build "$dir" --target "$@"
else
  cmake --build "$dir"
fi

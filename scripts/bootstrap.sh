#!/usr/bin/env bash
# Installs what the build needs on Debian 12 and builds the Windows-side
# dependencies from Debian's source packages into a cache outside the clone.
# Idempotent: every step leaves a stamp holding its settings, so a second run
# (or CI's fresh clone) only checks and returns.
#
# Prints the cache prefix for the Windows dependencies as its last line
# when called with --print-prefix.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
script_hash=$(sha256sum "${BASH_SOURCE[0]}" | cut -c1-16)
cache_root=${LUMORA_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/lumora-deps}
cache=$cache_root/$script_hash
prefix=$cache/i686-w64-mingw32
jobs=$(nproc)

say() { printf '[bootstrap] %s\n' "$*" >&2; }

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# ---- 1. Debian packages -----------------------------------------------------
packages=(
  build-essential cmake ninja-build pkg-config dpkg-dev git
  g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix mingw-w64-i686-dev
  wine wine32:i386 xvfb xauth x11-apps
  libcurl4-openssl-dev libtinyxml-dev libboost-dev libgtest-dev libgmock-dev googletest
  7zip nginx-light locales fonts-wqy-microhei fonts-wine python3 curl
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed'; then
    missing+=("$p")
  fi
done

add_deb_src() {
  # Derive deb-src entries from the machine's own Debian sources so the same
  # mirror (whatever it is) serves the source packages.
  local out=/etc/apt/sources.list.d/lumora-deb-src.sources
  [ -f "$out" ] && return 1
  local src
  for src in /etc/apt/sources.list.d/*.sources; do
    [ -f "$src" ] || continue
    grep -q 'debian' "$src" || continue
    sed -e 's/^Types:.*$/Types: deb-src/' "$src"
    echo
  done | as_root tee "$out.new" >/dev/null
  if [ -f /etc/apt/sources.list ]; then
    grep -E '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' | as_root tee /etc/apt/sources.list.d/lumora-deb-src.list >/dev/null || true
  fi
  as_root mv "$out.new" "$out"
  return 0
}

need_update=0
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  say "enabling the i386 architecture (wine32)"
  as_root dpkg --add-architecture i386
  need_update=1
fi
if ! apt-get indextargets --format '$(IDENTIFIER)' 2>/dev/null | grep -qx Sources; then
  add_deb_src && need_update=1
fi
if [ ${#missing[@]} -gt 0 ]; then
  need_update=1
fi
if [ $need_update -eq 1 ]; then
  say "apt-get update"
  as_root apt-get update -qq
fi
if [ ${#missing[@]} -gt 0 ]; then
  say "installing: ${missing[*]}"
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# ---- 2. Windows-side dependencies from Debian source packages ---------------
mkdir -p "$cache/src" "$prefix/lib" "$prefix/include"

stamp_ok() { [ -f "$cache/stamp.$1" ] && [ "$(cat "$cache/stamp.$1")" = "$2" ]; }
stamp_set() { echo "$2" >"$cache/stamp.$1"; }

fetch_source() { # package -> prints the unpacked directory
  local pkg=$1
  local dir
  dir=$(find "$cache/src" -maxdepth 1 -mindepth 1 -type d -name "$pkg-*" | head -n1)
  if [ -z "$dir" ]; then
    (cd "$cache/src" && apt-get source -qq "$pkg" >/dev/null 2>&1) || {
      say "apt-get source $pkg failed"; exit 1; }
    dir=$(find "$cache/src" -maxdepth 1 -mindepth 1 -type d -name "$pkg-*" | head -n1)
  fi
  echo "$dir"
}

CROSS_CC=i686-w64-mingw32-gcc-posix
CROSS_CXX=i686-w64-mingw32-g++-posix
CROSS_AR=i686-w64-mingw32-ar

# libcurl: static, Schannel, HTTP(S) and FTP only.
curl_settings="curl schannel http ftp static no-pthreads v1"
if ! stamp_ok curl "$curl_settings"; then
  say "building libcurl for i686-w64-mingw32"
  src=$(fetch_source curl)
  rm -rf "$cache/build-curl" && mkdir -p "$cache/build-curl"
  (cd "$cache/build-curl" &&
    "$src/configure" -q --host=i686-w64-mingw32 --prefix="$prefix" \
      CC=$CROSS_CC AR=$CROSS_AR PKG_CONFIG=false \
      --disable-shared --enable-static --with-schannel --without-openssl \
      --without-libpsl --without-brotli --without-zstd --without-zlib \
      --without-libidn2 --without-nghttp2 --without-librtmp --without-libssh2 \
      --disable-ldap --disable-ldaps --disable-rtsp --disable-dict --disable-telnet \
      --disable-tftp --disable-pop3 --disable-imap --disable-smb --disable-smtp \
      --disable-gopher --disable-mqtt --disable-manual --disable-docs \
      --disable-pthreads --disable-threaded-resolver >/dev/null &&
    make -s -C lib -j"$jobs" >/dev/null &&
    make -s -C lib install >/dev/null &&
    make -s -C include install >/dev/null)
  stamp_set curl "$curl_settings"
fi

# TinyXML: Debian's patched sources (STL on, CVE fixes), four files.
tinyxml_settings="tinyxml stl v1"
if ! stamp_ok tinyxml "$tinyxml_settings"; then
  say "building TinyXML for i686-w64-mingw32"
  src=$(fetch_source tinyxml)
  rm -rf "$cache/build-tinyxml" && mkdir -p "$cache/build-tinyxml"
  for f in tinyxml tinystr tinyxmlerror tinyxmlparser; do
    $CROSS_CXX -O2 -DTIXML_USE_STL -c "$src/$f.cpp" -o "$cache/build-tinyxml/$f.o"
  done
  rm -f "$prefix/lib/libtinyxml.a"
  $CROSS_AR rcs "$prefix/lib/libtinyxml.a" "$cache/build-tinyxml"/*.o
  cp "$src/tinyxml.h" "$src/tinystr.h" "$prefix/include/"
  stamp_set tinyxml "$tinyxml_settings"
fi

# LZMA SDK C sources (7z reader) from the 7zip source package. Only the
# sources are staged: each target compiles them with its own flags.
lzma_settings="lzma-sdk sources v1"
if ! stamp_ok lzma "$lzma_settings"; then
  say "staging the LZMA SDK C sources"
  src=$(fetch_source 7zip)
  rm -rf "$cache/lzma-sdk" && mkdir -p "$cache/lzma-sdk"
  cp -r "$src/C" "$cache/lzma-sdk/C"
  cp "$src/DOC/License.txt" "$cache/lzma-sdk/" 2>/dev/null || true
  stamp_set lzma "$lzma_settings"
fi

# GoogleTest for the cross target.
gtest_settings="gtest posix static v1"
if ! stamp_ok gtest "$gtest_settings"; then
  say "building GoogleTest for i686-w64-mingw32"
  rm -rf "$cache/build-gtest"
  cmake -S /usr/src/googletest -B "$cache/build-gtest" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$here/../cmake/mingw-i686.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -Dgtest_disable_pthreads=OFF -DBUILD_GMOCK=ON >/dev/null
  cmake --build "$cache/build-gtest" -j"$jobs" >/dev/null
  cmake --install "$cache/build-gtest" >/dev/null
  stamp_set gtest "$gtest_settings"
fi

# Boost headers only, through a folder that holds nothing else.
mkdir -p "$prefix/boost-include"
[ -e "$prefix/boost-include/boost" ] || ln -s /usr/include/boost "$prefix/boost-include/boost"

# A zh_CN.UTF-8 locale for wine (code page 936) without touching the system's.
if [ ! -f "$cache/locale/zh_CN.UTF-8/LC_CTYPE" ]; then
  say "generating zh_CN.UTF-8 locale"
  mkdir -p "$cache/locale"
  localedef -i zh_CN -f UTF-8 "$cache/locale/zh_CN.UTF-8" 2>/dev/null || true
fi

ln -sfn "$cache" "$cache_root/current"
if [ "${1:-}" = "--print-prefix" ]; then echo "$cache"; fi

#!/usr/bin/env bash
# Sourced by bootstrap.sh: builds the Windows-side dependencies from Debian
# source packages into $cache. The cache folder is named after this file's
# content, so editing it starts a fresh cache.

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


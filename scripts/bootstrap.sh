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
# The cache is keyed by the recipe that builds it, so a change to the
# package list does not rebuild the dependencies.
script_hash=$(sha256sum "$here/deps-recipe.sh" | cut -c1-16)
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
  7zip nginx-light locales fonts-wqy-microhei fonts-wine python3 curl netpbm aria2 clang-format
  clang lld llvm imagemagick python3-pyftpdlib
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

# ---- 2. Windows-side dependencies (see deps-recipe.sh) ----------------------
mkdir -p "$cache_root"
# Builds running side by side must not fill the same cache at once.
exec 9>"$cache_root/.lock"
flock 9
# shellcheck source=deps-recipe.sh
source "$here/deps-recipe.sh"
flock -u 9

ln -sfn "$cache" "$cache_root/current"
if [ "${1:-}" = "--print-prefix" ]; then echo "$cache"; fi

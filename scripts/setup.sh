#!/usr/bin/env bash
# Installs what is missing, configures and builds. Sourced by run.sh and test.sh.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${NUK_BUILD_DIR:-$ROOT/build}"
NUK_JOBS="${NUK_JOBS:-$(nproc)}"

missing=()
while read -r pkg; do
  [[ -z "$pkg" || "$pkg" == \#* ]] && continue
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done < "$ROOT/scripts/packages.txt"
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=""; [[ $(id -u) -ne 0 ]] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# One compiler cache for every checkout of the tree: paths below the checkout
# are hashed relative to it, so a second clone or work tree reuses the objects.
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$ROOT}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
# Every unit includes a precompiled header made in this build; the cache
# hashes the header's own text instead, which it can do only with these.
# The inode cache keeps the header's hash, so a hit does not read it again.
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
export CCACHE_INODECACHE="${CCACHE_INODECACHE:-1}"
export CCACHE_PCH_EXTSUM="${CCACHE_PCH_EXTSUM:-1}"
build_start=$SECONDS
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE="${NUK_BUILD_TYPE:-RelWithDebInfo}" \
      -DCMAKE_CXX_COMPILER_LAUNCHER=ccache >/dev/null
cmake --build "$BUILD" --parallel "$NUK_JOBS"
NUK_BUILD_SECONDS=$((SECONDS - build_start))

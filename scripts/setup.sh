#!/usr/bin/env bash
# Installs what the build needs (only what is missing) and configures the build tree.
# Used by ./play and ./test; safe to run again.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  libsqlite3-dev nlohmann-json3-dev libfmt-dev libglm-dev libcli11-dev libstb-dev
  libbullet-dev libglfw3-dev libopenal-dev libopenal1 libgl-dev libgl1-mesa-dri
  fonts-dejavu-core python3 clang-format
  libgtest-dev libgmock-dev libbenchmark-dev libebur128-dev
  xvfb xauth
  clang-14 libclang-rt-14-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

PRESET="${PURSUIT_PRESET:-dev}"
# Configured again when the presets changed since (a new compiler or flags for the preset).
if [ ! -f "build/$PRESET/build.ninja" ] || [ CMakePresets.json -nt "build/$PRESET/CMakeCache.txt" ]; then
  cmake --preset "$PRESET" >/dev/null
fi
cmake --build --preset "$PRESET" -j "$(nproc)"

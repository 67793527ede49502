#!/usr/bin/env bash
# The browser build: installs what it needs (only what is missing), builds it into build/web/
# and, with `serve`, serves it.
#   scripts/web.sh build              build/web/index.html and the game beside it
#   scripts/web.sh serve [--lan]      build, then serve on 127.0.0.1:8080 (--lan: every
#                                     interface, for a phone on the same network)
# PURSUIT_WEB_PORT changes the port.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  emscripten dpkg-dev tcl xz-utils cmake ninja-build python3
  libbullet-dev libsqlite3-dev nlohmann-json3-dev libfmt-dev libglm-dev libstb-dev libgl-dev
  fonts-dejavu-core
)

install_missing() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

build() {
  install_missing "${PACKAGES[@]}"
  export NODE_PATH=/usr/share/nodejs
  scripts/web-deps.sh
  if [ ! -f build/web/build.ninja ]; then
    cmake --preset web >/dev/null
  fi
  cmake --build --preset web -j "${PURSUIT_JOBS:-$(nproc)}"
}

case "${1:-build}" in
  build)
    build
    ;;
  serve)
    bind=127.0.0.1
    [ "${2:-}" = "--lan" ] && bind=0.0.0.0
    build >&2
    port="${PURSUIT_WEB_PORT:-8080}"
    if [ "$bind" = 0.0.0.0 ]; then
      echo "serving the game on every interface, port $port: open http://<this machine's address>:$port on the phone"
    else
      echo "serving the game at http://127.0.0.1:$port"
    fi
    exec python3 -m http.server "$port" --bind "$bind" --directory build/web
    ;;
  *)
    echo "usage: scripts/web.sh build | serve [--lan]" >&2
    exit 2
    ;;
esac

#!/usr/bin/env bash
# The browser build: installs what it needs (only what is missing), builds it into build/web/
# (the served page in build/web/site/) and, with `serve`, serves that folder with Debian's
# caddy: compressed copies where the browser takes them, never the build folder itself.
#   scripts/web.sh build              build/web/site/: the page, the game and their .gz/.br
#   scripts/web.sh serve [--lan]      build, then serve on http://127.0.0.1:8080 (--lan: every
#                                     interface over HTTPS on 8443, with a certificate made
#                                     on this machine, and the certificate itself on
#                                     http://ADDRESS:8080/pursuit-ca.crt for the phone)
#   scripts/web.sh caddyfile [--lan]  print the server's configuration (the browser test
#                                     runs caddy with it)
# PURSUIT_WEB_PORT and PURSUIT_WEB_HTTPS_PORT change the ports, PURSUIT_WEB_LOG writes an
# access log (JSON lines), PURSUIT_WEB_SITE serves another copy of the site (the browser
# test's "new build"), PURSUIT_JOBS limits the build's parallel jobs.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  emscripten dpkg-dev tcl xz-utils cmake ninja-build python3
  libbullet-dev libsqlite3-dev nlohmann-json3-dev libfmt-dev libglm-dev libstb-dev libgl-dev
  fonts-dejavu-core fonttools gzip brotli caddy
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
    # PURSUIT_APT_WAIT: apt options, such as waiting for another install's lock.
    # shellcheck disable=SC2086
    $sudo apt-get ${PURSUIT_APT_WAIT:-} update -qq
    # shellcheck disable=SC2086
    DEBIAN_FRONTEND=noninteractive $sudo apt-get ${PURSUIT_APT_WAIT:-} install -y -qq --no-install-recommends "${missing[@]}"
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

# The server's configuration: the built page only, precompressed files first, every answer
# revalidated (the service worker keeps the game for offline play).
caddyfile() {
  local lan="$1" port="${PURSUIT_WEB_PORT:-8080}" https="${PURSUIT_WEB_HTTPS_PORT:-8443}"
  local site="${PURSUIT_WEB_SITE:-$PWD/build/web/site}" state="$PWD/build/web-serve/caddy"
  local log=""
  [ -n "${PURSUIT_WEB_LOG:-}" ] && log="log {
		output file ${PURSUIT_WEB_LOG}
		format json
	}"
  local page="root * $site
	file_server {
		precompressed br gzip
	}
	header Cache-Control no-cache
	@manifest path *.webmanifest
	header @manifest Content-Type application/manifest+json
	$log"
  if [ "$lan" = 0 ]; then
    cat <<EOF
{
	admin off
	auto_https off
	storage file_system $state
}
http://:$port {
	bind 127.0.0.1
	$page
}
EOF
    return
  fi
  local sites="https://localhost:$https" a
  for a in $(hostname -I 2>/dev/null); do
    case "$a" in *:*) sites+=", https://[$a]:$https" ;; *) sites+=", https://$a:$https" ;; esac
  done
  cat <<EOF
{
	admin off
	auto_https disable_redirects
	skip_install_trust
	local_certs
	storage file_system $state
}
$sites {
	tls internal
	$page
}
http://:$port {
	handle /pursuit-ca.crt {
		root * $state/pki/authorities/local
		rewrite * /root.crt
		header Content-Type application/x-x509-ca-cert
		file_server
	}
	handle {
		redir https://{host}:$https{uri}
	}
}
EOF
}

case "${1:-build}" in
  build)
    build
    ;;
  caddyfile)
    caddyfile "$([ "${2:-}" = "--lan" ] && echo 1 || echo 0)"
    ;;
  serve)
    lan=0
    [ "${2:-}" = "--lan" ] && lan=1
    build >&2
    mkdir -p build/web-serve
    caddyfile "$lan" >build/web-serve/Caddyfile
    port="${PURSUIT_WEB_PORT:-8080}"
    if [ "$lan" = 1 ]; then
      first="$(hostname -I 2>/dev/null | cut -d' ' -f1)"
      echo "serving the game on every interface: open https://${first:-<this machine's address>}:${PURSUIT_WEB_HTTPS_PORT:-8443} on the phone"
      echo "(the certificate to accept is at http://${first:-<this machine's address>}:$port/pursuit-ca.crt; see the README)"
    else
      echo "serving the game at http://127.0.0.1:$port"
    fi
    exec caddy run --adapter caddyfile --config build/web-serve/Caddyfile
    ;;
  *)
    echo "usage: scripts/web.sh build | serve [--lan] | caddyfile [--lan]" >&2
    exit 2
    ;;
esac

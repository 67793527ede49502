#!/usr/bin/env bash
# The browser test, as CTest runs it: installs what it needs (emscripten, chromium, the npm
# lock's playwright-core), builds the browser build, then drives it in headless chromium.
#   tests/web/run.sh NATIVE_PURSUIT
# Exit 77 (CTest's skip) only when the packages cannot be had at all; any other trouble fails.
set -euo pipefail
native="$(realpath "$1")"
cd "$(dirname "$0")/../.."
out="$PWD/build/web-test"
mkdir -p "$out"

skip() { echo "SKIPPED: $*"; exit 77; }

# Another install may hold the package manager's lock: apt waits for it (up to 20 minutes)
# instead of failing. Only packages the archive does not have at all make the test skip.
export PURSUIT_APT_WAIT="-o DPkg::Lock::Timeout=1200"
has_candidate() { apt-cache policy "$1" 2>/dev/null | grep -q "Candidate: [0-9]"; }
need=()
command -v chromium >/dev/null || need+=(chromium)
command -v node >/dev/null || need+=(nodejs)
command -v npm >/dev/null || need+=(npm)
if [ ${#need[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  # shellcheck disable=SC2086
  if ! { $sudo apt-get $PURSUIT_APT_WAIT update -qq && DEBIAN_FRONTEND=noninteractive \
         $sudo apt-get $PURSUIT_APT_WAIT install -y -qq --no-install-recommends "${need[@]}"; }; then
    for p in "${need[@]}"; do has_candidate "$p" || skip "no $p in the package archive"; done
    echo "FAIL: could not install ${need[*]}"
    exit 1
  fi
fi
if ! dpkg-query -W -f='${Status}' emscripten 2>/dev/null | grep -q "install ok installed" &&
   ! has_candidate emscripten; then
  # shellcheck disable=SC2086
  apt-get $PURSUIT_APT_WAIT update -qq || true
  has_candidate emscripten || skip "no emscripten in the package archive"
fi

built_from=$SECONDS
PURSUIT_JOBS="${PURSUIT_JOBS:-$(nproc)}" scripts/web.sh build
echo "the browser build took $((SECONDS - built_from)) s"

# playwright-core from the lock file, installed once per lock.
npm_dir="$out/npm"
lock_sum="$(sha256sum tests/web/package-lock.json | cut -d' ' -f1)"
if [ ! -f "$npm_dir/.installed-$lock_sum" ]; then
  rm -rf "$npm_dir" && mkdir -p "$npm_dir"
  cp tests/web/package.json tests/web/package-lock.json "$npm_dir/"
  (cd "$npm_dir" && npm ci --no-audit --no-fund --loglevel=error)
  touch "$npm_dir/.installed-$lock_sum"
fi

PURSUIT_NPM_DIR="$npm_dir" node tests/web/browser_test.mjs "$PWD/build/web/site" "$native" "$out"

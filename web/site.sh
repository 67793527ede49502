#!/usr/bin/env bash
# Puts the served page together in BUILD/site/ (the only folder a server is given): the
# page, the game, the manifest and icons, the service worker stamped with the build's
# hash, and a .gz and a .br copy beside every file worth compressing.
#   web/site.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
src="$1"
bin="$2"
site="$bin/site"
next="$bin/site.next"
rm -rf "$next" && mkdir -p "$next/icons"
cp "$src/web/index.html" "$src/web/page.js" "$src/web/manifest.webmanifest" "$next/"
cp "$src/web/icons/"*.png "$next/icons/"
cp "$src/web/icons/favicon.ico" "$next/"
cp "$bin/pursuit.js" "$bin/pursuit.wasm" "$bin/pursuit.data" "$next/"

# The service worker caches exactly these, under a name that changes with any of them: a
# new build served is a new worker, which fetches the new files and drops the old ones.
files=(index.html page.js manifest.webmanifest favicon.ico pursuit.js pursuit.wasm pursuit.data)
for icon in "$next"/icons/*.png; do files+=("icons/$(basename "$icon")"); done
build="$(cd "$next" && cat "${files[@]}" | sha256sum | cut -c1-16)"
list="'./'"
for f in "${files[@]}"; do list+=", '$f'"; done
sed -e "s|@BUILD@|$build|" -e "s|@FILES@|$list|" "$src/web/sw.js" >"$next/sw.js"

# Compressed copies: the server picks the one the browser accepts (brotli, then gzip).
for f in "$next"/*.html "$next"/*.js "$next"/*.wasm "$next"/*.data "$next"/*.webmanifest "$next"/*.ico; do
  gzip -9 -n -k "$f" &
  brotli -q 11 -k "$f" &
done
wait
rm -rf "$site" && mv "$next" "$site"
echo "web site: $(du -sb --exclude='*.gz' --exclude='*.br' "$site" | cut -f1) bytes, build $build"

#!/usr/bin/env bash
# Runs a command on an X display of its own. Xvfb picks a free display number and reports
# it once it is ready, so windowed tests started side by side never race for one.
#   with_display.sh COMMAND [ARGS...]      (XVFB_SCREEN sets the screen, 1280x720x24 unless)
set -uo pipefail
dir=$(mktemp -d)
mkfifo "$dir/display"
Xvfb -displayfd 3 -screen 0 "${XVFB_SCREEN:-1280x720x24}" -nolisten tcp 3>"$dir/display" \
  2>"$dir/xvfb.log" &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; rm -rf "$dir"' EXIT
if ! read -r -t 30 number <"$dir/display"; then
  echo "with_display: Xvfb did not start" >&2
  cat "$dir/xvfb.log" >&2
  exit 1
fi
DISPLAY=":$number" "$@"

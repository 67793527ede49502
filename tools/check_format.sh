#!/usr/bin/env bash
# Fails, naming the files, when a C++ file of src/, tests/ or bench/ differs from what .clang-format makes of it.
# Usage: tools/check_format.sh [CLANG_FORMAT]    (tools/check_format.sh --fix rewrites them)
set -euo pipefail
cd "$(dirname "$0")/.."
fix=0
if [ "${1:-}" = "--fix" ]; then fix=1; shift; fi
cf="${1:-clang-format}"
mapfile -t files < <(find src tests bench -type f \( -name '*.cpp' -o -name '*.h' \) | sort)
if [ "$fix" = 1 ]; then "$cf" -i "${files[@]}"; exit 0; fi
bad=()
for f in "${files[@]}"; do
  "$cf" --dry-run --Werror "$f" >/dev/null 2>&1 || bad+=("$f")
done
if [ ${#bad[@]} -gt 0 ]; then
  printf 'not formatted (run tools/check_format.sh --fix):\n'; printf '  %s\n' "${bad[@]}"
  exit 1
fi
echo "${#files[@]} files formatted"

#!/usr/bin/env bash
# Runs every fuzz target for SECONDS (default 60), side by side, each on a scratch corpus in
# build/fuzz/corpus seeded from tests/fuzz/seeds and tests/fuzz/regressions; prints each
# target's executions per second, corpus size and whether it found anything.
# A finding is left in build/fuzz/findings/NAME/ (add it to tests/fuzz/regressions/NAME/).
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_EACH="${1:-60}"
BUILD=build/fuzz
# The targets write their files (the store's, the content folder's) to the temporary folder;
# in memory, the store's synchronous commits cost a tenth of what they cost on a disk.
[ -d /dev/shm ] && export TMPDIR=/dev/shm
TARGETS=(automation content store)
status=0
pids=()
for t in "${TARGETS[@]}"; do
  mkdir -p "$BUILD/corpus/$t" "$BUILD/findings/$t" "$BUILD/logs"
  "$BUILD/tests/fuzz/fuzz_$t" -max_total_time="$SECONDS_EACH" -max_len=16384 -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$BUILD/findings/$t/" \
    "$BUILD/corpus/$t" "tests/fuzz/seeds/$t" "tests/fuzz/regressions/$t" \
    >"$BUILD/logs/$t.log" 2>&1 &
  pids+=($!)
done
for i in "${!TARGETS[@]}"; do
  t="${TARGETS[$i]}"
  if wait "${pids[$i]}"; then verdict="nothing found"; else verdict="FOUND A FAULT (see $BUILD/logs/$t.log)"; status=1; fi
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$BUILD/logs/$t.log" | grep -o '[0-9]*$' || echo 0)
  speed=$(grep -o 'stat::average_exec_per_sec: *[0-9]*' "$BUILD/logs/$t.log" | grep -o '[0-9]*$' || echo 0)
  corpus=$(ls "$BUILD/corpus/$t" | wc -l)
  echo "fuzz_$t: ${SECONDS_EACH}s, $runs runs, $speed exec/s, corpus $corpus files, $verdict"
done
exit $status

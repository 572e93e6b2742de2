#!/bin/sh
# Runs every fuzz target at once for SECONDS each, from the saved corpus,
# new inputs into WORK/NAME and findings (crashes, leaks, time-outs, running
# out of memory) into ARTIFACTS/NAME; then one line per target with its runs,
# runs a second and findings. With a GOAL (runs a second), each line says
# whether the target reached it. Fails when anything was found. With
# FUZZ_ONE_AT_A_TIME=1 the targets run one after another, so that each one's
# rate is its own and not a share of the machine. With FUZZ_CHECK_BUILD (a
# build with ASan and UBSan) every saved and new input is then replayed
# through it (check_finds.sh), and what it finds counts as a finding too.
#
#   run_targets.sh SECONDS BUILD WORK ARTIFACTS [GOAL]
set -u
seconds=$1 build=$2 work=$3 artifacts=$4 goal=${5:-}
here=$(dirname "$0")
corpus=$here/corpus
pids=""
for t in "$build"/fuzz_*; do
  [ -x "$t" ] || continue
  name=$(basename "$t")
  mkdir -p "$corpus/$name" "$work/$name" "$artifacts/$name"
  "$t" -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 \
    -artifact_prefix="$artifacts/$name/" "$work/$name" "$corpus/$name" \
    >"$build/$name.fuzz.log" 2>&1 &
  if [ "${FUZZ_ONE_AT_A_TIME:-0}" = 1 ]; then wait $!; else pids="$pids $!"; fi
done
for pid in $pids; do wait "$pid"; done
status=0
if [ -n "${FUZZ_CHECK_BUILD:-}" ]; then
  if "$here/check_finds.sh" "$FUZZ_CHECK_BUILD" "$work" "$artifacts"; then
    echo "  every saved and new input replayed under ASan and UBSan ($FUZZ_CHECK_BUILD)"
  else
    status=1
  fi
fi
for t in "$build"/fuzz_*; do
  [ -x "$t" ] || continue
  name=$(basename "$t")
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/$name.fuzz.log" | tail -1)
  took=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$build/$name.fuzz.log" | tail -1)
  [ -n "$runs" ] || runs=0
  [ -n "$took" ] && [ "$took" -gt 0 ] || took=$seconds
  found=$(find "$artifacts/$name" -type f | wc -l)
  rate=$((runs / took))
  verdict=""
  if [ -n "$goal" ]; then
    if [ "$rate" -ge "$goal" ]; then verdict=" (goal >= $goal) ok"; else verdict=" (goal >= $goal) MISSED"; fi
  fi
  printf '  %-20s %10s runs, %7s runs/s%s, %s findings\n' "$name" "$runs" "$rate" "$verdict" "$found"
  if [ "$found" -gt 0 ]; then
    status=1
    find "$artifacts/$name" -type f | sed 's/^/    /'
  fi
done
exit $status

#!/bin/sh
# The fuzz targets' runs a second, of a baseline's fuzz build beside this
# one's: each target ROUNDS times on each for SECONDS, the two taking turns
# (which goes first alternates), each run from the saved corpus with a fresh
# work folder under WORK; the medians, one line a target. A rate more than
# 10 % below the baseline's is MISSED.
#
#   compare_fuzz.sh BASELINE_BUILD BUILD SECONDS ROUNDS WORK
set -u
old=$1 new=$2 seconds=$3 rounds=$4 work=$5
corpus=$(dirname "$0")/../tests/fuzz/corpus

# Runs a second of one run of target $1 (work folder $2).
rate() {
  rm -rf "$2" && mkdir -p "$2"
  "$1" -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 -artifact_prefix="$2/" \
    "$2" "$corpus/$(basename "$1")" >"$2.log" 2>&1
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$2.log" | tail -1)
  took=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$2.log" | tail -1)
  [ -n "$took" ] && [ "$took" -gt 0 ] || took=$seconds
  echo $(( ${runs:-0} / took ))
}

median() { tr ' ' '\n' | grep . | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : int((v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

printf '  %-20s %12s %12s %9s\n' "fuzz target (runs/s)" baseline this change
for t in "$new"/fuzz_*; do
  [ -x "$t" ] || continue
  name=$(basename "$t")
  [ -x "$old/$name" ] || { printf '  %-20s %12s\n' "$name" "(none)"; continue; }
  olds="" news=""
  r=0
  while [ $r -lt "$rounds" ]; do
    if [ $((r % 2)) = 0 ]; then
      olds="$olds $(rate "$old/$name" "$work/old-$name")"; news="$news $(rate "$t" "$work/new-$name")"
    else
      news="$news $(rate "$t" "$work/new-$name")"; olds="$olds $(rate "$old/$name" "$work/old-$name")"
    fi
    r=$((r + 1))
  done
  o=$(echo "$olds" | median) n=$(echo "$news" | median)
  awk -v name="$name" -v o="$o" -v n="$n" 'BEGIN {
    change = o > 0 ? (n - o) * 100 / o : 0
    printf "  %-20s %12d %12d %+8.1f %% %s\n", name, o, n, change, (n >= o * 0.9) ? "ok" : "MISSED" }'
done

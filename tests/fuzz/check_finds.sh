#!/bin/sh
# Replays every input of each target's saved corpus and of its work folder
# WORK/NAME once through the same target of CHECK, the build with ASan and
# UBSan both: the campaigns run a build with ASan alone (UBSan's checks cost
# as much again as the run), so what UBSan would have found in the inputs
# they kept is found here. A finding goes into ARTIFACTS/NAME as a finding
# of the campaign does; the log is CHECK/NAME.check.log. Fails when a replay
# fails.
#
#   check_finds.sh CHECK WORK ARTIFACTS
set -u
check=$1 work=$2 artifacts=$3
corpus=$(dirname "$0")/corpus
if ! grep -q '^VELVANE_FUZZ_SANITIZERS:STRING=.*undefined' "$check/CMakeCache.txt" 2>/dev/null; then
  echo "  $check is not a fuzz build with UBSan: nothing was checked"
  exit 1
fi
status=0
for t in "$check"/fuzz_*; do
  [ -x "$t" ] || continue
  name=$(basename "$t")
  mkdir -p "$corpus/$name" "$work/$name" "$artifacts/$name"
  if ! "$t" -runs=0 -max_len=4096 -artifact_prefix="$artifacts/$name/" "$work/$name" "$corpus/$name" \
      >"$check/$name.check.log" 2>&1; then
    echo "  $name: a saved or new input fails under ASan and UBSan; see $check/$name.check.log"
    status=1
  fi
done
exit $status

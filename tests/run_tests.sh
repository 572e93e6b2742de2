#!/usr/bin/env bash
# Builds and runs test builds for `make test` and `make test-arm`, printing
# progress at least every few seconds and, last, one verdict line over every
# test it ran: "Verdict: N passed, N failed" (which failed just above it).
#
#   tests/run_tests.sh [-j JOBS] NAME=DIR[:TARGET] ...
#
# Each build directory (already configured) is built in turn, the whole of
# it or only TARGET. A whole build's test programs (test_*) and fuzz
# targets (fuzz_*, each replaying its saved corpus) then run in the
# background, up to JOBS at a time, while the next build compiles. A cross
# build's programs run under the emulator its toolchain names
# (CMAKE_CROSSCOMPILING_EMULATOR, written to DIR/test-emulator).
# VELVANE_SAME_FILES=DIR compares the files of a scripted play with those
# of the build in DIR (see below).
set -uo pipefail

jobs=2
if [ "${1:-}" = "-j" ]; then jobs=$2; shift 2; fi
[ "$jobs" -ge 1 ] 2>/dev/null || jobs=2
source_dir=$(cd "$(dirname "$0")/.." && pwd)
tick=${VELVANE_TEST_TICK:-5}

state=$(mktemp -d "${TMPDIR:-/tmp}/velvane-tests.XXXXXX")
mkdir -p "$state/running" "$state/results" "$state/same"
start=$(date +%s)
pool_pids=()
monitor_pid=

elapsed() {
    local s=$(( $(date +%s) - ${1:-$start} ))
    if [ $s -ge 60 ]; then printf '%dm%02ds' $((s / 60)) $((s % 60)); else printf '%ds' $s; fi
}

cleanup() {
    [ -n "$monitor_pid" ] && kill "$monitor_pid" 2>/dev/null
    for p in "${pool_pids[@]}"; do kill -- "$p" 2>/dev/null; done
    rm -rf "$state"
}
trap cleanup EXIT
trap 'echo "Interrupted."; exit 130' INT TERM

# One line every $tick seconds on what is running: a build's step count,
# a test program's finished tests.
monitor() {
    while sleep "$tick"; do
        local parts=() f kind log label progress
        for f in "$state"/running/*; do
            [ -e "$f" ] || continue
            read -r kind label log < "$f" || continue
            case $kind in
                build) progress=$(grep -o '^\[[0-9]*/[0-9]*\]' "$log" 2>/dev/null | tail -n 1 | tr -d '[]')
                       parts+=("build $label ${progress:-configuring}") ;;
                suite) progress=$(grep -c -e '^\[       OK \] ' -e '^\[  FAILED  \] .* ms)$' "$log" 2>/dev/null)
                       parts+=("$label ${progress:-0} tests") ;;
                *)     parts+=("$label") ;;
            esac
        done
        [ ${#parts[@]} -gt 0 ] || continue
        local line="  [$(elapsed)]" sep=" "
        for p in "${parts[@]}"; do line+="$sep$p"; sep=" | "; done
        echo "$line"
    done
}

# The results of one test program's log: passed and failed counts, and the
# failed tests' names, into $state/results/ID.
record_suite() {
    local id=$1 label=$2 log=$3 rc=$4
    local passed failed skipped names
    passed=$(grep -c '^\[       OK \] ' "$log")
    skipped=$(grep -c '^\[  SKIPPED \] .* ms)$' "$log")
    names=$(grep '^\[  FAILED  \] .* ms)$' "$log" | sed -e 's/^\[  FAILED  \] //' -e 's/ ([0-9]* ms)$//' -e 's/, where .*//')
    # A test that started and never finished took the program down with it.
    local last
    last=$(grep -e '^\[ RUN      \] ' -e '^\[       OK \] ' -e '^\[  FAILED  \] ' -e '^\[  SKIPPED \] ' "$log" | tail -n 1)
    case $last in
        "[ RUN      ] "*) names+=$'\n'"${last#\[ RUN      \] } (did not finish)" ;;
    esac
    if [ "$rc" -ne 0 ] && [ -z "$names" ]; then names="(exit status $rc)"; fi
    names=$(printf '%s\n' "$names" | sed '/^$/d')
    failed=$(printf '%s' "$names" | grep -c .)
    echo "$passed $failed $skipped" > "$state/results/$id"
    printf '%s\n' "$names" | sed '/^$/d' | sed "s|^|$label |" > "$state/results/$id.failed"
    local line="$label: $passed passed, $failed failed"
    [ "$skipped" -gt 0 ] && line+=", $skipped skipped"
    echo "$line ($(elapsed "$5"))"
    if [ "$failed" -gt 0 ]; then
        # Each failed test's own output, or the log's end for a crash.
        local n
        while IFS= read -r n; do
            n=${n% (did not finish)}
            case $n in "(exit status"*) tail -n 40 "$log" | sed 's/^/    /'; continue ;; esac
            awk -v t="$n" 'index($0, "[ RUN      ] " t) == 1 {on = 1} on {print "    " $0; if (++k > 80) exit}
                           on && index($0, "[  FAILED  ] " t) == 1 {exit}' "$log"
        done <<< "$names"
    fi
}

# A test program, or shard K of N of it (gtest's own sharding).
run_suite() {
    local id=$1 label=$2 dir=$3 program=$4 emulator=$5 shard=${6:-}
    local log="$dir/test-logs/$(basename "$program")${shard:+-${shard%/*}}.log" begin
    begin=$(date +%s)
    mkdir -p "$dir/test-logs"
    echo "suite $label $log" > "$state/running/$id"
    (cd "$dir" && ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1} UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1} \
        env ${shard:+GTEST_SHARD_INDEX=$(( ${shard%/*} - 1 )) GTEST_TOTAL_SHARDS=${shard#*/}} \
        timeout -k 10 900 $emulator "$program" --gtest_color=no < /dev/null > "$log" 2>&1)
    local rc=$?
    rm -f "$state/running/$id"
    record_suite "$id" "$label" "$log" "$rc" "$begin"
}

run_replay() {
    local id=$1 label=$2 dir=$3 program=$4 emulator=$5
    local name log corpus inputs begin
    name=$(basename "$program")
    log="$dir/test-logs/$name.log"
    corpus="$source_dir/tests/fuzz/corpus/$name"
    begin=$(date +%s)
    mkdir -p "$dir/test-logs" "$corpus"
    echo "replay $label $log" > "$state/running/$id"
    inputs=$(find "$corpus" -type f | wc -l)
    (cd "$dir" && timeout -k 10 600 $emulator "$program" -runs=0 -artifact_prefix="$dir/test-logs/$name-" "$corpus" < /dev/null > "$log" 2>&1)
    local rc=$?
    rm -f "$state/running/$id"
    if [ $rc -eq 0 ]; then
        echo "1 0 0" > "$state/results/$id"; : > "$state/results/$id.failed"
        echo "$label: $inputs corpus inputs replayed ($(elapsed "$begin"))"
    else
        echo "0 1 0" > "$state/results/$id"; echo "$label (corpus replay, exit status $rc)" > "$state/results/$id.failed"
        echo "$label: the corpus replay failed (exit status $rc):"; tail -n 40 "$log" | sed 's/^/    /'
    fi
}

# The test programs of one build, longest first (the process tests, which
# mostly wait on the door and run in shards), up to $jobs + 1 at a time, in
# the background.
start_suites() {
    local name=$1 dir=$2 emulator=$3
    local programs=() p
    for p in dropfiles platform sysop game kit; do [ -x "$dir/test_$p" ] && programs+=("$dir/test_$p"); done
    for p in "$dir"/test_*; do
        [ -x "$p" ] && [[ ! " ${programs[*]} " == *" $p "* ]] && programs+=("$p")
    done
    for p in "$dir"/fuzz_*; do [ -x "$p" ] && [ -f "$p" ] && programs+=("$p"); done
    if [ ${#programs[@]} -eq 0 ]; then
        echo "0 1 0" > "$state/results/$name-none"; echo "$name (no test programs in $dir)" > "$state/results/$name-none.failed"
        return
    fi
    (
        for p in "${programs[@]}"; do
            local base shards=1 k
            base=$(basename "$p")
            case $base in test_dropfiles) shards=3 ;; test_platform) shards=2 ;; esac
            for k in $(seq 1 $shards); do
                while [ "$(jobs -rp | wc -l)" -gt "$jobs" ]; do wait -n; done
                case $base in
                    test_*) if [ $shards -gt 1 ]; then
                                run_suite "$name-$base-$k" "$name/${base#test_}[$k/$shards]" "$dir" "$p" "$emulator" "$k/$shards" &
                            else
                                run_suite "$name-$base" "$name/${base#test_}" "$dir" "$p" "$emulator" &
                            fi ;;
                    fuzz_*) run_replay "$name-$base" "$name/$base" "$dir" "$p" "$emulator" & ;;
                esac
            done
        done
        wait
    ) &
    pool_pids+=($!)
}

emulator_of() {
    cat "$1/test-emulator" 2>/dev/null
}

monitor &
monitor_pid=$!

for given in "$@"; do
    name=${given%%=*}
    rest=${given#*=}
    dir=${rest%%:*}
    target=
    [ "$rest" != "$dir" ] && target=${rest#*:}
    mkdir -p "$dir"
    dir=$(cd "$dir" && pwd)
    log="$dir/build.log"
    echo "build $name ($dir${target:+, $target only}), $jobs jobs"
    echo "build $name $log" > "$state/running/build-$name"
    begin=$(date +%s)
    cmake --build "$dir" -j "$jobs" ${target:+--target "$target"} > "$log" 2>&1
    rc=$?
    rm -f "$state/running/build-$name"
    if [ $rc -ne 0 ]; then
        echo "build $name failed ($(elapsed "$begin")):"
        grep -n -A 12 -e 'error:' -e '^FAILED:' "$log" | head -n 80 | sed 's/^/    /'
        echo "0 1 0" > "$state/results/build-$name"; echo "$name (build failed, see $log)" > "$state/results/build-$name.failed"
        continue
    fi
    echo "build $name: done ($(elapsed "$begin"))"
    [ -z "$target" ] && start_suites "$name" "$dir" "$(emulator_of "$dir")"
done

for p in "${pool_pids[@]}"; do wait "$p"; done
pool_pids=()

# With VELVANE_SAME_FILES=REFERENCE_DIR: the scripted whole play of the game
# tests, in the reference build and in each whole build, must leave the
# same files byte for byte (the player file, the board, the bulletins, the
# drop file).
if [ -n "${VELVANE_SAME_FILES:-}" ]; then
    play_files() {
        local dir=$1 to=$2
        (cd "$dir" && $(emulator_of "$dir") ./test_game --gtest_color=no \
            --gtest_filter=PlaySession.AWholePlayFromTheTitleScreenToTheQuit < /dev/null > "$to.log" 2>&1 &&
            VELVANE_PLAY_FILES=$to $(emulator_of "$dir") ./test_game --gtest_color=no \
            --gtest_filter=PlaySession.AWholePlayFromTheTitleScreenToTheQuit < /dev/null >> "$to.log" 2>&1)
    }
    reference=$(cd "$VELVANE_SAME_FILES" && pwd)
    play_files "$reference" "$state/same/reference" || echo "the reference play in $reference failed"
    for given in "$@"; do
        name=${given%%=*} rest=${given#*=}
        [ "$rest" = "${rest%%:*}" ] || continue
        dir=$(cd "${rest%%:*}" && pwd)
        id=same-$name
        if ! play_files "$dir" "$state/same/$name"; then
            echo "0 1 0" > "$state/results/$id"; echo "$name/same-files (the play failed)" > "$state/results/$id.failed"
            echo "$name: the scripted play failed:"; tail -n 20 "$state/same/$name.log" | sed 's/^/    /'
            continue
        fi
        same=0 differ=()
        for f in VELVA.USR VELVA.TOP VELVA.BLT VELVAG.BLT DOOR.SYS; do
            if cmp -s "$state/same/reference/$f" "$state/same/$name/$f" && [ -s "$state/same/$name/$f" ]; then
                same=$((same + 1))
            else
                differ+=("$f")
            fi
        done
        echo "$same ${#differ[@]} 0" > "$state/results/$id"
        printf "$name/same-files %s\n" "${differ[@]}" | grep -v ' $' > "$state/results/$id.failed"
        echo "$name: $same of 5 files of the scripted play byte for byte as in $reference${differ:+; differ: ${differ[*]}}"
    done
fi
kill "$monitor_pid" 2>/dev/null; wait "$monitor_pid" 2>/dev/null; monitor_pid=

passed=0 failed=0 skipped=0
for r in "$state"/results/*; do
    case $r in *.failed) continue ;; esac
    read -r p f s < "$r"
    passed=$((passed + p)) failed=$((failed + f)) skipped=$((skipped + s))
done
if [ $failed -gt 0 ]; then
    echo "Failed ($(elapsed)):"
    cat "$state"/results/*.failed | sed 's/^/  /'
else
    echo "All passed ($(elapsed))."
fi
line="Verdict: $passed passed, $failed failed"
[ $skipped -gt 0 ] && line+=", $skipped skipped"
echo "$line"
[ $failed -eq 0 ]

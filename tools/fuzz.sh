#!/bin/sh
# Build the libFuzzer targets (fuzz/) with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer in a build folder of their own, then run each
# target (all of them, or those named) for a given time on a scratch copy of
# its seeds, and print per target the runs, the time and what was found
# (crashes, leaks, timeouts, out-of-memory). The repository's seeds
# (fuzz/seeds/NAME) are only read; the scratch corpora and any findings stay
# in the build folder. Then every reader of outside files is given a sparse
# file of 2 GiB (large_inputs_bench): each must answer within seconds,
# reading and keeping little of it.
#
#   tools/fuzz.sh [-t SECONDS] [-b BUILD_DIR] [-j JOBS] [TARGET ...]
#
#   -t SECONDS    time per target (default 60)
#   -b BUILD_DIR  build folder (default build-fuzz)
#   -j JOBS       parallel build jobs (default 2)
#   TARGET        fuzz_tap, fuzz_rom, ... or tap, rom, ... (default: all)
#
# Exit status: 0 nothing found, 1 something found (the inputs are in
# BUILD_DIR/findings/TARGET/, the target's output in BUILD_DIR/logs/; or a
# reader too slow or too greedy with a large file), 2 a usage or build
# error.
set -eu

seconds=60
build=build-fuzz
jobs=2
while getopts t:b:j:h opt; do
    case $opt in
    t) seconds=$OPTARG ;;
    b) build=$OPTARG ;;
    j) jobs=$OPTARG ;;
    h) sed -n '2,23p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) exit 2 ;;
    esac
done
shift $((OPTIND - 1))
case $seconds in
'' | *[!0-9]*) echo "fuzz.sh: -t needs a whole number of seconds" >&2; exit 2 ;;
esac

src=$(cd "$(dirname "$0")/.." && pwd)
cd "$src"

# Every target named in fuzz/CMakeLists.txt, in its order.
all=$(sed -n 's/^rudurar_fuzz_target(\([a-z0-9_]*\) .*/\1/p' fuzz/CMakeLists.txt)
if [ $# -eq 0 ]; then
    targets=$all
else
    targets=
    for t in "$@"; do
        case $t in fuzz_*) ;; *) t=fuzz_$t ;; esac
        echo "$all" | grep -qx "$t" || { echo "fuzz.sh: no fuzz target '$t' (there are: $(echo $all))" >&2; exit 2; }
        targets="$targets $t"
    done
fi

CC=clang CXX=clang++ cmake -S . -B "$build" -DRUDURAR_FUZZ=ON \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$build.configure.log" 2>&1 ||
    { cat "$build.configure.log" >&2; echo "fuzz.sh: configuring failed" >&2; exit 2; }
rm -f "$build.configure.log"
# Absolute from here on: targets that work with files change their directory.
build=$(cd "$build" && pwd)
# shellcheck disable=SC2086
cmake --build "$build" -j "$jobs" --target $targets large_inputs_bench >/dev/null ||
    { echo "fuzz.sh: building failed" >&2; exit 2; }

# Options a target needs beyond the common ones: the largest input worth
# trying where the files are larger than libFuzzer's default 4,096 bytes.
extra_options() {
    case $1 in
    fuzz_tap | fuzz_tap_tape) echo "-max_len=70000" ;;
    fuzz_rom) echo "-max_len=65537" ;;
    *) echo "" ;;
    esac
}

found_any=0
printf '%-14s %12s %8s %10s  %s\n' target runs seconds runs/s findings
for t in $targets; do
    name=${t#fuzz_}
    corpus=$build/corpus/$name
    findings=$build/findings/$name
    log=$build/logs/$name.log
    mkdir -p "$corpus" "$findings" "$(dirname "$log")"
    [ -d "fuzz/seeds/$name" ] && cp -p "fuzz/seeds/$name"/* "$corpus"/ 2>/dev/null || true
    marker=$build/logs/$name.start
    touch "$marker"
    start=$(date +%s)
    status=0
    # shellcheck disable=SC2046
    "$build/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -close_fd_mask=2 -artifact_prefix="$findings/" \
        $(extra_options "$t") "$corpus" >"$log" 2>&1 || status=$?
    elapsed=$(($(date +%s) - start))
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    [ -n "$runs" ] || runs=$(sed -n 's/^#\([0-9]*\).*/\1/p' "$log" | tail -n 1)
    [ -n "$runs" ] || runs=0
    rate=$((runs / (elapsed > 0 ? elapsed : 1)))
    crashes=$(find "$findings" -name 'crash-*' -newer "$marker" | wc -l)
    leaks=$(find "$findings" -name 'leak-*' -newer "$marker" | wc -l)
    timeouts=$(find "$findings" -name 'timeout-*' -newer "$marker" | wc -l)
    ooms=$(find "$findings" -name 'oom-*' -newer "$marker" | wc -l)
    what="none"
    if [ $((crashes + leaks + timeouts + ooms)) -gt 0 ] || [ "$status" -ne 0 ]; then
        found_any=1
        what="$crashes crashes, $leaks leaks, $timeouts timeouts, $ooms out of memory"
        [ "$status" -ne 0 ] && what="$what (exit $status; see $log)"
    fi
    printf '%-14s %12s %8s %10s  %s\n' "$t" "$runs" "$elapsed" "$rate" "$what"
done

# The large inputs: a reader that walks or keeps a whole file of gigabytes
# would freeze the program for minutes.
echo
"$build/large_inputs_bench" || found_any=1
exit $found_any

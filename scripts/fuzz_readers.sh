#!/bin/sh
# A fuzz campaign over every case-file reader: each target runs for the given
# number of seconds on a corpus that starts from its committed seeds and
# grows in <build>/fuzz-campaign/<reader>. An input that crashes, hangs or
# draws a sanitizer report is kept there as crash-*, timeout-* or oom-*;
# add it to tests/fuzz/seeds/<reader> and a regression test once mended.
#
#   scripts/fuzz_readers.sh [build-dir] [seconds per reader] [readers...]
set -u
build=${1:-build-fuzz}
seconds=${2:-300}
shift 2 2>/dev/null || shift $#
readers=${*:-"control koosurf koosurf_nes unstruc alldata timei restart side_files"}
source_dir=$(cd "$(dirname "$0")/.." && pwd)
# The targets work in a directory of their own: every path they get is absolute.
build=$(cd "$build" && pwd) || exit 2
status=0
for reader in $readers; do
    target="$build/tests/fuzz/fuzz_$reader"
    if [ ! -x "$target" ]; then
        echo "no fuzz target $target (build with make fuzz)" >&2
        exit 2
    fi
    work="$build/fuzz-campaign/$reader"
    mkdir -p "$work/corpus" "$work/findings"
    cp "$source_dir/tests/fuzz/seeds/$reader"/* "$work/corpus/"
    echo "== $reader: $seconds s"
    UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 ASAN_OPTIONS=detect_leaks=0:allocator_may_return_null=1 OMP_WAIT_POLICY=passive \
        "$target" -max_total_time="$seconds" -max_len=65536 -timeout=20 -rss_limit_mb=4096 -malloc_limit_mb=1048576 -detect_leaks=0 \
        -print_final_stats=1 -artifact_prefix="$work/findings/" "$work/corpus" >"$work/log.txt" 2>&1
    code=$?
    grep -E "^stat::number_of_executed_units|^stat::new_units_added" "$work/log.txt"
    if [ $code -ne 0 ]; then
        status=1
        echo "$reader: FOUND A FAULT (see $work/log.txt and $work/findings)"
    fi
done
exit $status

#!/usr/bin/env bash
# Builds every fuzz target with clang and runs each for a bounded time on a
# copy of its seed corpus, all targets side by side. Exits non-zero when a
# target finds a crash.
#
#   fuzz/run-fuzzers.sh BUILD_DIR SECONDS
#   fuzz/run-fuzzers.sh BUILD_DIR --build-only
set -euo pipefail
if [ $# -ne 2 ]; then
    echo "usage: $0 BUILD_DIR SECONDS|--build-only" >&2
    exit 2
fi
top=$(cd "$(dirname "$0")/.." && pwd)
build=$1
seconds=$2
jobs=$(nproc)
jobs=$(( jobs < 4 ? jobs : 4 ))

instrument="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
CC=clang CXX=clang++ cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEPA_FUZZ=ON \
    -DZEPA_BUILD_TESTS=OFF -DZEPA_BUILD_BENCH=OFF -DZEPA_BUILD_TOOLS=OFF \
    -DCMAKE_CXX_FLAGS="$instrument" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined"
cmake --build "$build" -j "$jobs" --target zepa_fuzzers
[ "$seconds" = --build-only ] && exit 0

# Each target runs for the whole time on one core of its own, at the same
# time as the others; what each printed follows, in order.
names=()
pids=()
for fuzzer in "$build"/fuzz_*; do
    [ -x "$fuzzer" ] || continue
    name=$(basename "$fuzzer")
    seeds="$top/fuzz/corpus/${name#fuzz_}"
    work="$build/corpus/${name#fuzz_}"
    artifacts="$build/artifacts/$name/"
    mkdir -p "$work" "$artifacts"
    corpora=("$work")
    [ -d "$seeds" ] && corpora+=("$seeds")
    ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" \
    UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
        "$fuzzer" "${corpora[@]}" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
            -artifact_prefix="$artifacts" -print_final_stats=1 >"$build/$name.log" 2>&1 &
    names+=("$name")
    pids+=("$!")
done

status=0
for i in "${!names[@]}"; do
    name=${names[$i]}
    echo "== $name for $seconds s"
    if wait "${pids[$i]}"; then
        cat "$build/$name.log"
    else
        cat "$build/$name.log"
        echo "$name failed; the input is in $build/artifacts/$name/" >&2
        status=1
    fi
done
exit $status

#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: once in a Release
# build whose warnings are errors, once with AddressSanitizer and
# UndefinedBehaviorSanitizer, then the fuzz targets for a short bounded time.
# Exits non-zero on any failure. Each step says how long it took.
set -euo pipefail
top=$(cd "$(dirname "$0")" && pwd)
source "$top/scripts/packages.sh"

zepa_install_missing "${ZEPA_BUILD_PACKAGES[@]}" "${ZEPA_TEST_PACKAGES[@]}"

jobs=$(nproc)
# The tests mostly wait for sound played in real time: one more runs at once
# than there are cores, up to four.
test_jobs=$(( jobs + 1 < 4 ? jobs + 1 : 4 ))

started=$SECONDS
took() {
    echo "== $1: $(( SECONDS - started )) s"
    started=$SECONDS
}

# A step started in the background at the lowest priority, on the time the
# tests beside it leave unused; its output goes to a log shown when it is
# waited for. It runs in a session of its own, so that a step still running
# when the script ends (a test failed) is ended with all it started; where
# the kernel shares the processor between sessions first (autogroups), that
# session is given the lowest priority too, or it would take half of it.
background_groups=()
trap 'for group in "${background_groups[@]}"; do kill -- "-$group" 2>/dev/null || true; done' EXIT
background() {
    local log=$1
    shift
    setsid bash -c '[ -w /proc/self/autogroup ] && echo 19 >/proc/self/autogroup; exec nice -n 19 "$@"' background "$@" \
        >"$log" 2>&1 &
    background_groups+=("$!")
}
wait_for() {
    local pid=$1 log=$2 what=$3
    local status=0
    wait "$pid" || status=$?
    cat "$log"
    if [ "$status" -ne 0 ]; then
        echo "$what failed" >&2
        exit 1
    fi
}

# The build a user installs, as the README builds it; a warning fails it.
echo "== normal build"
cmake -S "$top" -B "$top/build-tests" -DCMAKE_BUILD_TYPE=Release -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
cmake --build "$top/build-tests" -j "$jobs"
took "normal build: configure and build"

# The tests time sound played in real time: nothing builds beside them, or a
# busy machine's stalls are heard as gaps that the tests rightly count.
echo "== normal build: tests"
ctest --test-dir "$top/build-tests" --output-on-failure --no-tests=error -j "$test_jobs"
took "normal build: tests"

sanitize="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
asan_log="$top/build-tests/sanitizer-build.log"
background "$asan_log" bash -c "cmake -S '$top' -B '$top/build-asan' -DCMAKE_BUILD_TYPE=Debug -DZEPA_BUILD_BENCH=OFF \
    -DCMAKE_CXX_FLAGS='$sanitize' -DCMAKE_EXE_LINKER_FLAGS='-fsanitize=address,undefined' \
    && cmake --build '$top/build-asan' -j $jobs"
asan_build=$!
fuzz_log="$top/build-tests/fuzz-build.log"
fuzz_build=
if [ -x "$top/fuzz/run-fuzzers.sh" ]; then
    background "$fuzz_log" "$top/fuzz/run-fuzzers.sh" "$top/build-fuzz" --build-only
    fuzz_build=$!
fi

package_log="$top/build-tests/package.log"
background "$package_log" bash -c "rm -f '$top'/build-tests/zepatone_*.deb && cd '$top/build-tests' && cpack -G DEB \
    && if command -v lintian >/dev/null; then lintian --fail-on error,warning '$top'/build-tests/zepatone_*.deb; \
       else echo 'lintian is not installed; the package is not checked'; fi"
package=$!


# Any error or warning of lintian fails; its informational notes do not.
echo "== Debian package and lintian"
wait_for "$package" "$package_log" "the Debian package"
took "Debian package and lintian: what was left of them"

echo "== sanitizer build"
wait_for "$asan_build" "$asan_log" "the sanitizer build"
took "sanitizer build: what was left of it"
# Nor while the sanitizer build's tests time their sound.
if [ -n "$fuzz_build" ]; then
    wait_for "$fuzz_build" "$fuzz_log" "the fuzzer build"
    took "fuzzer build: what was left of it"
fi
ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" \
LSAN_OPTIONS="suppressions=$top/tests/lsan.supp:print_suppressions=0" \
UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    ctest --test-dir "$top/build-asan" --output-on-failure --no-tests=error -j "$test_jobs"
took "sanitizer build: tests"

if [ -n "$fuzz_build" ]; then
    echo "== fuzzing"
    "$top/fuzz/run-fuzzers.sh" "$top/build-fuzz" "${ZEPA_FUZZ_SECONDS:-30}"
    took "fuzzers: the runs"
fi
echo "All tests passed."

#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: once in a normal
# build, once with AddressSanitizer and UndefinedBehaviorSanitizer, then the
# fuzz targets for a short bounded time. Exits non-zero on any failure.
set -euo pipefail
top=$(cd "$(dirname "$0")" && pwd)
source "$top/scripts/packages.sh"

zepa_install_missing "${ZEPA_BUILD_PACKAGES[@]}" "${ZEPA_TEST_PACKAGES[@]}"

jobs=$(nproc)
test_jobs=$(( jobs < 4 ? jobs : 4 ))

echo "== normal build"
cmake -S "$top" -B "$top/build-tests" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$top/build-tests" -j "$jobs"
ctest --test-dir "$top/build-tests" --output-on-failure -j "$test_jobs"

echo "== Debian package"
rm -f "$top"/build-tests/zepatone_*.deb
(cd "$top/build-tests" && cpack -G DEB)
if command -v lintian >/dev/null; then
    # Any error or warning fails; the informational notes do not.
    lintian --fail-on error,warning "$top"/build-tests/zepatone_*.deb
else
    echo "lintian is not installed; the package is not checked"
fi

echo "== sanitizer build"
sanitize="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S "$top" -B "$top/build-asan" -DCMAKE_BUILD_TYPE=Debug -DZEPA_BUILD_BENCH=OFF \
    -DCMAKE_CXX_FLAGS="$sanitize" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined"
cmake --build "$top/build-asan" -j "$jobs"
ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" \
LSAN_OPTIONS="suppressions=$top/tests/lsan.supp:print_suppressions=0" \
UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    ctest --test-dir "$top/build-asan" --output-on-failure -j "$test_jobs"

if [ -x "$top/fuzz/run-fuzzers.sh" ]; then
    echo "== fuzzing"
    "$top/fuzz/run-fuzzers.sh" "$top/build-fuzz" "${ZEPA_FUZZ_SECONDS:-30}"
fi
echo "All tests passed."

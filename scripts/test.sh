#!/usr/bin/env bash
# Sets up, builds (warnings are errors) and runs the whole test suite; then
# builds the window-free code and its tests a second time under
# AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/), and the code
# that runs on threads of its own and its tests a third time under
# ThreadSanitizer (build-tsan/), and runs those tests there. A failure, a
# memory fault, undefined behaviour or a data race fails the command. At the
# end it says which tests skipped something, and why.
set -euo pipefail
cd "$(dirname "$0")/.."
passes=(build build-asan build-tsan)

# Every test that passed but skipped something left its skip lines in
# <build>/skipped/<test>.txt (tests/support/run-test.sh).
report_skips() {
    local status=$? total=0 pass record names
    echo
    for pass in "${passes[@]}"; do
        [[ -d "$pass/skipped" ]] || continue
        names=()
        for record in "$pass"/skipped/*.txt; do
            [[ -e "$record" ]] && names+=("$(basename "$record" .txt)")
        done
        (( ${#names[@]} )) || continue
        total=$((total + ${#names[@]}))
        echo "$pass: ${#names[@]} test(s) skipped: $(IFS=,; echo "${names[*]}" | sed 's/,/, /g')"
        for record in "$pass"/skipped/*.txt; do
            sed "s/^/    $(basename "$record" .txt): /" "$record"
        done
    done
    (( total )) || echo "No test skipped anything."
    exit "$status"
}
trap report_skips EXIT

# Each pass lists only what it ran.
for pass in "${passes[@]}"; do
    rm -rf "$pass/skipped"
done

WERROR=ON bash scripts/setup.sh
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build --output-on-failure --parallel "$(nproc)" "$@"

# -O1 with line tables only: the sanitizers' reports keep file and line, and
# the second build costs a third less on a small machine.
sanitizer_build=(-DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g1" "-DCMAKE_C_FLAGS_DEBUG=-O1 -g1")

cmake -S . -B build-asan "${sanitizer_build[@]}" -DHOARDWELL_SANITIZE=ON
cmake --build build-asan --parallel "$(nproc)" --target core_tests
ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1:strict_string_checks=1 \
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    ctest --test-dir build-asan --label-regex '^core$' --output-on-failure --parallel "$(nproc)"

# Debian's Qt is not built with ThreadSanitizer: tests/support/tsanqt.cpp
# tells it how Qt hands work between threads, and accesses made inside Qt
# itself are left out (ignore_noninstrumented_modules). A QProcess child only
# runs exec after the fork (die_after_fork=0).
cmake -S . -B build-tsan "${sanitizer_build[@]}" -DHOARDWELL_SANITIZE_THREAD=ON
cmake --build build-tsan --parallel "$(nproc)" --target thread_tests
TSAN_OPTIONS=halt_on_error=1:exitcode=66:second_deadlock_stack=1:ignore_noninstrumented_modules=1:die_after_fork=0 \
    ctest --test-dir build-tsan --label-regex '^threads$' --output-on-failure --parallel "$(nproc)"

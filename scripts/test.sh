#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite; then builds the window-free
# code and its tests a second time under AddressSanitizer and
# UndefinedBehaviorSanitizer (build-asan/) and runs those tests there, so a
# memory fault or undefined behaviour fails the command.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build --output-on-failure --parallel "$(nproc)" "$@"

# -O1 with line tables only: the sanitizers' reports keep file and line, and
# the second build costs a third less on a small machine.
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DHOARDWELL_SANITIZE=ON \
    "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g1" "-DCMAKE_C_FLAGS_DEBUG=-O1 -g1"
cmake --build build-asan --parallel "$(nproc)" --target core_tests
ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1:strict_string_checks=1 \
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    ctest --test-dir build-asan --label-regex '^core$' --output-on-failure --parallel "$(nproc)"

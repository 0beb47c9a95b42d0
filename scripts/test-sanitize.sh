#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer in its
# own folder and runs the whole test suite there, leaks checked.
#   scripts/test-sanitize.sh [extra cmake options]
# SANITIZE_BUILD_DIR (default build-sanitize) names the folder.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${SANITIZE_BUILD_DIR:-build-sanitize}

echo "== Sanitizer build (ASan+UBSan) and tests in $build_dir"
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVORIN_SANITIZE=ON "$@" >/dev/null
cmake --build "$build_dir" -j "${JOBS:-$(nproc)}"

# A finding fails the test that made it: leaks are checked at exit, the first
# undefined behaviour stops the program with a stack trace.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}
ctest --test-dir "$build_dir" --output-on-failure -j "${JOBS:-$(nproc)}"

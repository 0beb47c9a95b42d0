#!/usr/bin/env bash
# Sets everything up and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/bootstrap.sh

echo "== Linux build and tests"
scripts/build.sh
ctest --test-dir "${BUILD_DIR:-build}" --output-on-failure -j "$(nproc)"

echo "== Sanitizers"
scripts/test-sanitize.sh

echo "== Fuzzing, bounded"
scripts/fuzz.sh "${FUZZ_SECONDS:-60}"

echo "== Windows cross build and tests under Wine"
scripts/test-windows.sh

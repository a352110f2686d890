#!/usr/bin/env bash
# Installs what is missing, builds the test build (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs every test: the core tests with ctest,
# then the browser tests with Playwright and Debian's Chromium.
set -euo pipefail
cd "$(dirname "$0")"

scripts/install-deps.sh --test

build=build/test
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DLANTERN_SANITIZE=ON -DLANTERN_BENCH=ON >/dev/null
cmake --build "$build" -j"$(nproc)"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir "$build" --output-on-failure -j"$(nproc)"

if compgen -G "tests/browser/*.test.mjs" >/dev/null; then
  [ -d node_modules/playwright-core ] || npm ci --no-audit --no-fund
  LANTERN_BUILD="$build" node --test --test-concurrency=1 tests/browser/
fi

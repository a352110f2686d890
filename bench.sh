#!/usr/bin/env bash
# Builds the benchmarks in release mode and runs them; arguments go to Google Benchmark,
# for example: ./bench.sh --benchmark_filter=Scrambler
#
# ./bench.sh --browser [--rounds N] runs the browser round trip instead: a click on a
# textbox of a card in Chromium to the program's fast message applied in the page
# (bench/browser_roundtrip.mjs, against the release build of lantern).
set -euo pipefail
cd "$(dirname "$0")"

if [ "${1:-}" = "--browser" ]; then
  shift
  scripts/install-deps.sh --test
  build=build/release
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DLANTERN_TESTS=OFF -DLANTERN_BENCH=OFF >/dev/null
  cmake --build "$build" -j"$(nproc)" --target lantern lantern-tool
  [ -d node_modules/playwright-core ] || npm ci --no-audit --no-fund
  LANTERN_BUILD="$build" exec node bench/browser_roundtrip.mjs "$@"
fi

scripts/install-deps.sh
build=build/bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DLANTERN_TESTS=OFF -DLANTERN_BENCH=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target lantern_bench
exec "$build/bench/lantern_bench" "$@"

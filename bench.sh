#!/usr/bin/env bash
# Builds the benchmarks in release mode and runs them; arguments go to Google Benchmark,
# for example: ./bench.sh --benchmark_filter=Scrambler
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
build=build/bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DLANTERN_TESTS=OFF -DLANTERN_BENCH=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target lantern_bench
exec "$build/bench/lantern_bench" "$@"

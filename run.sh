#!/usr/bin/env bash
# Installs what is missing, builds Lantern in release mode and starts it on the
# default home (made on first start, with the example chapter). Arguments are
# passed on to lantern, for example: ./run.sh --home /tmp/lantern --no-browser
set -euo pipefail
cd "$(dirname "$0")"

scripts/install-deps.sh

build=build/release
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DLANTERN_TESTS=OFF -DLANTERN_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target lantern lantern-tool quillstone-floater
exec "$build/lantern" "$@"

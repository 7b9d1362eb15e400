#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the core under the
# address and undefined-behaviour sanitizers with a short fuzzing run, then
# the whole project (core and window) in the dev build.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

jobs=$(nproc)
cmake --preset asan -DWEXLOR_BUILD_APP=OFF >/dev/null
cmake --build --preset asan -j "$jobs"
ctest --preset asan

cmake --preset dev >/dev/null
cmake --build --preset dev -j "$jobs"
ctest --preset dev

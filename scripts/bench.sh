#!/usr/bin/env bash
# Builds the optimised build and runs every benchmark; each prints its
# ratios against its anchor (measured in the same run) at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target wexlor_bench window_bench
build/release/bench/wexlor_bench "$@"
QT_QPA_PLATFORM=offscreen build/release/bench/window_bench
QT_QPA_PLATFORM=offscreen build/release/bench/window_bench --answer  # the window during long work, 200 MB
QT_QPA_PLATFORM=offscreen build/release/bench/window_bench --scale  # 1 GB: a few GB of memory, a minute
QT_QPA_PLATFORM=offscreen build/release/bench/window_bench --import-phases  # where an import of 1 GB spends its time
cmake --build --preset release -j "$(nproc)" --target wexlor
bash bench/folder_convert.sh build/release/app/wexlor  # 1,000 files against iconv, half a minute

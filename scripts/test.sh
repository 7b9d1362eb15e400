#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the format check;
# core and window under the address and undefined-behaviour sanitizers with
# a short fuzzing run of each fuzz target; the core once more without SSE2
# (the plain fallbacks); everything built for Windows (MinGW-w64) and run
# under Wine (the core alone where no Qt for Windows can be had); then the
# whole project in the dev build (GCC); the work beside the window (long
# work, a recovery, the frozen document, the two-half line scan) under the
# thread sanitizer; last, the Debian package, made, checked by lintian and
# tried on a pristine Debian 12 root.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

bash scripts/check-format.sh

windows=windows
if ! reason=$(bash scripts/windows-qt.sh); then
    echo "== windows: the window for Windows is skipped: $reason; the core alone is built for Windows"
    windows=windows-cross
fi

jobs=$(nproc)
for preset in asan plain "$windows" dev tsan; do
  echo "== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset"
done

# The Debian package, checked by lintian, then installed on a pristine
# Debian 12 root, run and purged.
echo "== package"
bash scripts/package.sh
bash scripts/test-package.sh --if-possible

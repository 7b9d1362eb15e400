#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test:
#   format   the house style;
#   asan     core and window under the address and undefined-behaviour
#            sanitizers: every test program, the desktop tests (a real
#            screen reader, input methods, a kill while it works, the
#            window manager) and a short run of each fuzz target;
#   plain    the core once more without SSE2 (the plain fallbacks);
#   windows  everything built for Windows (MinGW-w64) and run under Wine
#            (windows-cross, the core alone, where no Qt for Windows can
#            be had);
#   tsan     the work beside the window (long work, a recovery, the frozen
#            document, the two-half line scan) under the thread sanitizer;
#   release  the program as it is packed, the tests that need a build
#            without sanitizers (allocation failures), then the Debian
#            package from that very build, checked by lintian and tried on
#            a pristine Debian 12 root.
# Tests of a preset run two at a time (under Wine one at a time); the
# desktop tests one at a time. The desktop tests run beside the plain
# build, the programs under Wine beside the thread sanitizer's build and
# the package's.
# Objects are kept by ccache between runs (CMakeLists.txt).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

# ccache: paths below the checkout are hashed as relative ones, and the
# build folder is left out of the hash (debugging information names where
# a source was first compiled), so that a fresh clone elsewhere finds what
# an earlier one compiled.
export CCACHE_BASEDIR=$PWD
export CCACHE_NOHASHDIR=true
export CCACHE_SLOPPINESS=include_file_mtime,include_file_ctime
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-8G}

bash scripts/check-format.sh

windows=windows
if ! reason=$(bash scripts/windows-qt.sh); then
    echo "== windows: the window for Windows is skipped: $reason; the core alone is built for Windows"
    windows=windows-cross
fi

jobs=$(nproc)
logs=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$logs"' EXIT

# Tests that mostly wait (a screen reader speaking, programs under Wine
# one at a time) run beside the next builds; their output is shown, and
# their failure counted, once they end.
beside() {  # NAME COMMAND...
  local name=$1
  shift
  ("$@" >"$logs/$name.log" 2>&1; echo $? >"$logs/$name.rc") &
  echo "   ($name: beside what follows)"
}
joined() {  # NAME
  wait
  echo "== $1 (ran beside)"
  cat "$logs/$1.log"
  [ "$(cat "$logs/$1.rc")" = 0 ] || { echo "test: $1 failed" >&2; exit 1; }
}

build() {  # PRESET
  echo "== $1"
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1" -j "$jobs"
}

build asan
ctest --preset asan -j "$jobs" -E '^desktop_'
# The desktop tests one at a time (each takes a display and a screen reader
# of its own; RESOURCE_LOCK desktop).
beside asan-desktop ctest --preset asan -R '^desktop_'

build plain
ctest --preset plain -j "$jobs"
joined asan-desktop

build "$windows"
# Programs under Wine share one wineserver (one prefix): two at once, one
# of them on a desktop, slow each other down until the desktop's fail.
# They run one at a time, beside the builds that follow.
beside "$windows" ctest --preset "$windows" -j 1

build tsan
ctest --preset tsan -j "$jobs"

# The program as it is packed, and the package from that build.
echo "== release"
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs" --target wexlor wexlor_debian_doc allocation_tests
ctest --preset release -R '^allocation_tests$'
bash scripts/package.sh
joined "$windows"
bash scripts/test-package.sh --if-possible

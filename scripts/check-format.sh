#!/usr/bin/env bash
# Checks that every C++ file is formatted as .clang-format says (the
# generated code page table excepted). With --fix, formats them instead.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.h' | grep -v '^codepage/cp936_tables\.cpp$')
if [ "${1:-}" = "--fix" ]; then
  clang-format -i "${files[@]}"
  exit 0
fi
if ! clang-format --dry-run --Werror "${files[@]}"; then
  echo "format check: run 'bash scripts/check-format.sh --fix' and commit the result" >&2
  exit 1
fi
echo "format check: ${#files[@]} files as .clang-format says"

#!/usr/bin/env bash
# Fails when a C++ file under src/ tests/ bench/ fuzz/ python/ differs from what clang-format makes of
# it (.clang-format at the top). Without clang-format installed it says so and passes.
set -euo pipefail
cd "$(dirname "$0")/.."

format=${CLANG_FORMAT:-}
if [[ -z "$format" ]]; then
  for candidate in clang-format clang-format-14; do
    if command -v "$candidate" >/dev/null; then
      format=$candidate
      break
    fi
  done
fi
if [[ -z "$format" ]]; then
  echo "format check skipped: clang-format is not installed" >&2
  exit 0
fi

mapfile -d '' files < <(find src tests bench fuzz python -type f \( -name '*.cpp' -o -name '*.h' \) \
  -print0 | sort -z)
if ((${#files[@]} == 0)); then
  echo "format check: no files found" >&2
  exit 1
fi
if ! "$format" --dry-run -Werror "${files[@]}"; then
  echo "format check failed: run '$format -i' on the files above" >&2
  exit 1
fi
echo "format check: ${#files[@]} files as clang-format makes them"

#!/usr/bin/env bash
# Verifies that every tracked C/C++ file is formatted by the committed
# .clang-format, in parallel, without changing anything. Names each file that
# is not and fails; scripts/format.sh fixes them.
source "$(dirname "$0")/common.sh"
source "$ROOT/scripts/format-files.sh"
cd "$ROOT"
if ! command -v "$CLANG_FORMAT" >/dev/null; then
  echo "check-format: $CLANG_FORMAT is not installed (apt-get install clang-format)" >&2
  exit 1
fi
# --dry-run -Werror prints "file:line:col: error: code should be clang-formatted"
# for each place; keep one line per file.
if ! output=$(list_format_files | xargs -0 -r -n 16 -P "$JOBS" "$CLANG_FORMAT" --dry-run -Werror --style=file 2>&1); then
  printf '%s\n' "$output" | grep -oE '^[^:]+:[0-9]+:[0-9]+: error' | cut -d: -f1 | sort -u |
    sed 's/$/: not formatted (bash scripts\/format.sh)/'
  count=$(printf '%s\n' "$output" | grep -oE '^[^:]+:[0-9]+:[0-9]+: error' | cut -d: -f1 | sort -u | wc -l)
  echo "check-format: $count file(s) not formatted" >&2
  exit 1
fi
echo "check-format: every C/C++ file is formatted"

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
# A batch that passes as a whole is done; a failing one is checked file by
# file, one short line per unformatted file (short writes to a pipe never
# interleave).
unformatted=$(list_format_files | xargs -0 -r -n 16 -P "$JOBS" sh -c '
  "$0" --dry-run -Werror --style=file "$@" >/dev/null 2>&1 && exit 0
  for file in "$@"; do
    "$0" --dry-run -Werror --style=file "$file" >/dev/null 2>&1 || echo "$file"
  done' "$CLANG_FORMAT" | sort)
if [ -n "$unformatted" ]; then
  printf '%s: not formatted (bash scripts/format.sh)\n' $unformatted
  echo "check-format: $(printf '%s\n' "$unformatted" | wc -l) file(s) not formatted" >&2
  exit 1
fi
echo "check-format: every C/C++ file is formatted"

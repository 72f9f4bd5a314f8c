#!/usr/bin/env bash
# Formats every tracked C/C++ file in place with the committed .clang-format.
source "$(dirname "$0")/common.sh"
source "$ROOT/scripts/format-files.sh"
cd "$ROOT"
list_format_files | xargs -0 -r -n 16 -P "$JOBS" "$CLANG_FORMAT" -i --style=file

#!/usr/bin/env bash
# Builds one fuzz target with libFuzzer and the sanitizers (clang) and runs it.
# Usage: scripts/fuzz.sh <target> [seconds] [extra libFuzzer flags]
# New inputs go to build/fuzz/work/<target>; crashes to build/fuzz/crashes/<target>.
source "$(dirname "$0")/common.sh"
target="${1:?usage: scripts/fuzz.sh <target> [seconds]}"
seconds="${2:-60}"
shift $(( $# >= 2 ? 2 : 1 ))
[ -d "$ROOT/fuzz/$target" ] || { echo "no fuzz target '$target' (folders of fuzz/)" >&2; exit 1; }
bash "$ROOT/scripts/install-deps.sh"
mkdir -p "$ROOT/build"
configure "$ROOT/build/fuzz" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELTRANE_FUZZ=ON -DVELTRANE_SANITIZE=ON -DVELTRANE_TESTS=OFF -DVELTRANE_UNITY=OFF
cmake --build "$ROOT/build/fuzz" -j "$JOBS" --target "fuzz_$target"
work="$ROOT/build/fuzz/work/$target"
crashes="$ROOT/build/fuzz/crashes/$target"
mkdir -p "$work" "$crashes"
exec "$ROOT/build/fuzz/fuzz/fuzz_$target" -max_total_time="$seconds" -artifact_prefix="$crashes/" "$@" \
  "$work" "$ROOT/fuzz/$target/corpus"

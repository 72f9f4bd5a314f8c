#!/usr/bin/env bash
# Builds the benchmarks optimised (Google Benchmark too) and runs them; for
# every case prints our time, the named peer's time measured in the same run,
# and their ratio.
# Usage: scripts/bench.sh [benchmark-name-regex] [extra Google Benchmark flags]
source "$(dirname "$0")/common.sh"
# Headless: the render benchmarks need a GL context but no display.
export SDL_VIDEO_DRIVER="${SDL_VIDEO_DRIVER:-offscreen}"
# --bench adds Google Benchmark built optimised.
bash "$ROOT/scripts/install-deps.sh" --bench
mkdir -p "$ROOT/build"
configure "$ROOT/build/bench" -DCMAKE_BUILD_TYPE=Release -DVELTRANE_TESTS=OFF -DVELTRANE_BENCH=ON \
  -Dbenchmark_DIR="$VELTRANE_DEPS/benchmark/lib/cmake/benchmark"
cmake --build "$ROOT/build/bench" -j "$JOBS"
filter="${1:-.}"
shift || true
out="$ROOT/build/bench/results"
rm -rf "$out"
mkdir -p "$out"
found=0
for program in "$ROOT"/build/bench/bench/bench_*; do
  [ -x "$program" ] || continue
  name=$(basename "$program")
  [[ "$name" =~ $filter ]] || continue
  found=1
  echo "running $name" >&2
  "$program" --benchmark_out="$out/$name.json" --benchmark_out_format=json "$@" >/dev/null
done
[ "$found" = 1 ] || { echo "no benchmark matches '$filter'" >&2; exit 1; }
python3 "$ROOT/scripts/bench_report.py" "$out"/*.json

#!/usr/bin/env bash
# Builds the benchmarks optimised (Google Benchmark too) and runs them; for
# every case prints our time, the named peer's time measured in the same run,
# and their ratio.
# Usage: scripts/bench.sh [benchmark-name-regex] [extra Google Benchmark flags]
source "$(dirname "$0")/common.sh"
bash "$ROOT/scripts/install-deps.sh"
mkdir -p "$ROOT/build"

# Debian's Google Benchmark is built without NDEBUG and reports itself as a
# debug build; the benchmarks link one built optimised from the same Debian
# source (1.7.1, the version of libbenchmark-dev), once per clone.
BENCHMARK_VERSION=1.7.1
BENCHMARK_TARBALL="benchmark_${BENCHMARK_VERSION}.orig.tar.gz"
BENCHMARK_SHA256=6430e4092653380d9dc4ccb45a1e2dc9259d581f4866dc0759713126056bc1d7
benchmark_prefix="$ROOT/build/bench-deps/benchmark-$BENCHMARK_VERSION"
if [ ! -f "$benchmark_prefix/lib/cmake/benchmark/benchmarkConfig.cmake" ]; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  mkdir -p "$work/lists/partial" "$work/cache/archives/partial" "$work/src"
  echo "deb-src http://deb.debian.org/debian bookworm main" >"$work/sources.list"
  apt_opts=(-o "Dir::Etc::SourceList=$work/sources.list" -o "Dir::Etc::SourceParts=-"
            -o "Dir::State::Lists=$work/lists" -o "Dir::Cache=$work/cache"
            -o "APT::Get::List-Cleanup=0" -o "APT::Sandbox::User=root")
  echo "downloading the benchmark $BENCHMARK_VERSION source package" >&2
  apt-get "${apt_opts[@]}" update -qq
  (cd "$work/src" && apt-get "${apt_opts[@]}" source --download-only --tar-only -qq "benchmark=$BENCHMARK_VERSION-1" >/dev/null)
  got=$(sha256sum "$work/src/$BENCHMARK_TARBALL" | cut -d' ' -f1)
  [ "$got" = "$BENCHMARK_SHA256" ] || { echo "checksum mismatch for $BENCHMARK_TARBALL: $got" >&2; exit 1; }
  tar -xzf "$work/src/$BENCHMARK_TARBALL" -C "$work"
  cmake -S "$work/benchmark-$BENCHMARK_VERSION" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$benchmark_prefix" -DCMAKE_INSTALL_LIBDIR=lib -DBENCHMARK_ENABLE_TESTING=OFF \
    -DBENCHMARK_ENABLE_GTEST_TESTS=OFF -DBENCHMARK_ENABLE_WERROR=OFF -DBENCHMARK_INSTALL_DOCS=OFF >/dev/null
  cmake --build "$work/build" -j "$JOBS" >/dev/null
  cmake --install "$work/build" >/dev/null
  rm -rf "$work"
  trap - EXIT
fi

configure "$ROOT/build/bench" -DCMAKE_BUILD_TYPE=Release -DVELTRANE_TESTS=OFF -DVELTRANE_BENCH=ON \
  -Dbenchmark_DIR="$benchmark_prefix/lib/cmake/benchmark"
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

#!/usr/bin/env bash
# Installs the dependencies, builds everything with the tests and runs them all.
source "$(dirname "$0")/common.sh"
# Cheap checks first: the libraries' order and the format need no build
# (the format check needs clang-format, which the dependency script installs).
bash "$ROOT/scripts/check-layers.sh"
bash "$ROOT/scripts/install-deps.sh"
bash "$ROOT/scripts/check-format.sh"
mkdir -p "$ROOT/build"
start=$(date +%s)
configure "$ROOT/build/test" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELTRANE_WERROR=ON -DVELTRANE_BENCH=ON "$@"
cmake --build "$ROOT/build/test" -j "$JOBS"
echo "build took $(( $(date +%s) - start )) s"
ctest --test-dir "$ROOT/build/test" --output-on-failure -j "$JOBS"

#!/usr/bin/env bash
# Installs the dependencies, builds the player and runs it with the given arguments.
source "$(dirname "$0")/common.sh"
bash "$ROOT/scripts/install-deps.sh"
mkdir -p "$ROOT/build"
configure "$ROOT/build/release" -DCMAKE_BUILD_TYPE=Release -DVELTRANE_TESTS=OFF
cmake --build "$ROOT/build/release" -j "$JOBS"
exec "$ROOT/build/release/veltrane" "$@"

# Shared by the build, test, benchmark and fuzz scripts.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export VELTRANE_DEPS="${VELTRANE_DEPS:-/opt/veltrane-deps}"
# The compiler cache lives outside the clone so fresh clones reuse it.
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/veltrane-ccache}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-8G}"
JOBS="${JOBS:-$(nproc)}"

configure() { # build-dir cmake-args...
  local dir="$1"
  shift
  cmake -S "$ROOT" -B "$dir" -G Ninja -DVELTRANE_DEPS="$VELTRANE_DEPS" "$@" >"$dir.configure.log" 2>&1 \
    || { cat "$dir.configure.log"; echo "configure failed" >&2; exit 1; }
}

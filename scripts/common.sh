# Shared by the build, test, benchmark and fuzz scripts.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export VELTRANE_DEPS="${VELTRANE_DEPS:-/opt/veltrane-deps}"
# The compiler cache lives outside the clone so fresh clones reuse it.
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/veltrane-ccache}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-8G}"
# Paths relative to the clone, so a fresh clone in another folder hits the cache.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$ROOT}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
JOBS="${JOBS:-$(nproc)}"

configure() { # build-dir cmake-args...
  local dir="$1"
  shift
  cmake -S "$ROOT" -B "$dir" -G Ninja -DVELTRANE_DEPS="$VELTRANE_DEPS" "$@" >"$dir.configure.log" 2>&1 \
    || { cat "$dir.configure.log"; echo "configure failed" >&2; exit 1; }
}

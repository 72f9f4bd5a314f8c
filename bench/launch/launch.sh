#!/usr/bin/env bash
# Time from process start to the first presented frame of a small movie,
# headless: median of N runs (default 10) and the split into start-up
# (process start to the player's "starting" line plus SDL/GL set-up up to the
# movie's open), load (the shell's "shell load" line) and the first picture.
# Usage: bench/launch/launch.sh path/to/veltrane movie.swf [runs]
# With VELTRANE_SHADER_LIST=file set, the runs warm up the shader variants the
# file lists (a first run with the variable set writes the file); compare a run
# with and one without it.
set -euo pipefail
program="$1"
movie="$2"
runs="${3:-10}"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
now() { date +%s%N; }
totals=() ; starts=() ; loads=() ; firsts=()
for _ in $(seq "$runs"); do
  begin=$(now)
  opened="" ; first=""
  while IFS= read -r line; do
    t=$(now)
    case "$line" in
      *"[Veltrane load] shell read file"*) [ -z "$opened" ] && opened=$t ;;
      *"[Veltrane load] shell first picture"*) first=$t ;;
    esac
    case "$line" in *"[Veltrane load] shell load "*) load_ms=${line##*shell load } ; load_ms=${load_ms% ms} ;; esac
  done < <(HOME="$home" SDL_VIDEO_DRIVER=offscreen SDL_AUDIO_DRIVER=dummy VELTRANE_LOAD_TIMING=1 \
           VELTRANE_INPUT_SCRIPT='0:quit:x' "$program" "$movie" 2>&1)
  [ -n "$first" ] && [ -n "$opened" ] || { echo "no first picture line" >&2; exit 1; }
  totals+=($(( (first - begin) / 1000 )))
  starts+=($(( (opened - begin) / 1000 )))
  loads+=("$load_ms")
  firsts+=($(( (first - opened) / 1000 )))
done
median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {printf "%.3f\n", (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
echo "launch runs=$runs firstFrameMs=$(echo "$(median "${totals[@]}") / 1000" | bc -l | xargs printf '%.1f')" \
     "startupMs=$(echo "$(median "${starts[@]}") / 1000" | bc -l | xargs printf '%.1f')" \
     "shellLoadMs=$(median "${loads[@]}")" \
     "openToFirstPictureMs=$(echo "$(median "${firsts[@]}") / 1000" | bc -l | xargs printf '%.1f')" \
     "goalMs=200"

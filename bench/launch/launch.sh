#!/usr/bin/env bash
# Time from process start to the first presented frame of a small movie,
# headless: median of N runs (default 10) and the split into start-up
# (process start to the player's "starting" line plus SDL/GL set-up up to the
# movie's open), load (the shell's "shell load" line) and the first picture,
# with the time spent building GL programs.
# Each round runs the program twice, interleaved so that a changing machine
# load touches both alike: once as users get it (linked programs from the
# disk cache of earlier runs) and once with the program cache off
# (VELTRANE_PROGRAM_CACHE=0); the last line gives the ratio of the medians.
# The goal line sets the time from the window and GL context being ready to
# the first presented frame (the player's "first frame presented" line)
# against the time SDL took to open them ("window and GL context"), both
# measured in the process, as their ratio in each run and its median.
# The load average before and after the runs is printed too: on a shared
# machine the figures mean little without it.
# Usage: bench/launch/launch.sh path/to/veltrane movie.swf [runs]
# (bench/launch/small_movie.py writes a small movie for it).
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
declare -A totals starts loads firsts programs graphics presents ratios
one() { # kind, cache switch
  local kind="$1" cache="$2" begin opened="" first="" load_ms="" built_ms="" gl_ms="" present_ms="" t line
  begin=$(now)
  while IFS= read -r line; do
    t=$(now)
    case "$line" in
      *"[Veltrane load] shell read file"*) [ -z "$opened" ] && opened=$t ;;
      *"[Veltrane load] shell first picture"*) first=$t ;;
    esac
    case "$line" in *"[Veltrane load] shell load "*) load_ms=${line##*shell load } ; load_ms=${load_ms% ms} ;; esac
    case "$line" in *"[Veltrane load] programs built "*) built_ms=${line##* in } ; built_ms=${built_ms% ms} ;; esac
    case "$line" in *"[Veltrane load] window and GL context "*) gl_ms=${line##*GL context } ; gl_ms=${gl_ms% ms} ;; esac
    case "$line" in *"[Veltrane load] first frame presented "*) present_ms=${line##*presented } ; present_ms=${present_ms% ms} ;; esac
  done < <(HOME="$home" SDL_VIDEO_DRIVER=offscreen SDL_AUDIO_DRIVER=dummy VELTRANE_LOAD_TIMING=1 \
           VELTRANE_PROGRAM_CACHE="$cache" VELTRANE_INPUT_SCRIPT='0:quit:x' "$program" "$movie" 2>&1)
  [ -n "$first" ] && [ -n "$opened" ] || { echo "no first picture line" >&2; exit 1; }
  totals[$kind]+=" $(( (first - begin) / 1000 ))"
  starts[$kind]+=" $(( (opened - begin) / 1000 ))"
  loads[$kind]+=" ${load_ms:-0}"
  firsts[$kind]+=" $(( (first - opened) / 1000 ))"
  programs[$kind]+=" ${built_ms:-0}"
  [ -n "$gl_ms" ] && [ -n "$present_ms" ] || { echo "no window or first frame presented line" >&2; exit 1; }
  graphics[$kind]+=" $gl_ms"
  presents[$kind]+=" $present_ms"
  ratios[$kind]+=" $(echo "$present_ms / $gl_ms" | bc -l)"
}
load_average() { cut -d' ' -f1-3 /proc/loadavg 2>/dev/null || echo unknown; }
load_before="$(load_average)"
# A first run of each kind fills the caches (the driver's and ours), as a user's earlier runs would.
one warm 1 ; one warm 0
totals=() ; starts=() ; loads=() ; firsts=() ; programs=() ; graphics=() ; presents=() ; ratios=()
for _ in $(seq "$runs"); do
  one cached 1
  one cold 0
done
median() { printf '%s\n' $1 | sort -g | awk '{a[NR]=$1} END {printf "%.3f\n", (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
ms() { echo "$(median "$1") / 1000" | bc -l | xargs printf '%.1f'; }
for kind in cached cold; do
  echo "launch runs=$runs programCache=$([ $kind = cached ] && echo on || echo off)" \
       "firstFrameMs=$(ms "${totals[$kind]}")" \
       "startupMs=$(ms "${starts[$kind]}")" \
       "shellLoadMs=$(median "${loads[$kind]}")" \
       "openToFirstPictureMs=$(ms "${firsts[$kind]}")" \
       "programBuildMs=$(median "${programs[$kind]}")" \
       "goalMs=200"
  echo "launch programCache=$([ $kind = cached ] && echo on || echo off)" \
       "windowAndGlMs=$(median "${graphics[$kind]}")" \
       "readyToPresentedMs=$(median "${presents[$kind]}")" \
       "ratio readyToPresented/windowAndGl=$(median "${ratios[$kind]}")" \
       "goalRatio=0.5"
done
echo "launch ratio firstFrame cacheOn/cacheOff=$(echo "$(median "${totals[cached]}") / $(median "${totals[cold]}")" | bc -l | xargs printf '%.3f')" \
     "programBuild cacheOn/cacheOff=$(echo "$(median "${programs[cached]}") / ($(median "${programs[cold]}") + 0.001)" | bc -l | xargs printf '%.3f')"
echo "launch loadAverage before=\"$load_before\" after=\"$(load_average)\""

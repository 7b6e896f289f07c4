#!/usr/bin/env bash
# Load: WORKERS workers (default 4) each run COMMANDS mixed commands (default
# 100) on one installation: the same and different fonts at several
# resolutions, TFM files, updates and rebuilds. Afterwards every generated
# font must be valid and listed in its tree's ls-R, with nothing left over.
#   load.sh [WORKERS] [COMMANDS] [GLYFO_BINARY]
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
workers=${1:-4} commands=${2:-100}
glyfo=${3:-$top/build/glyfo}
root=$(mktemp -d /tmp/glyfo-loadXXXXXX)
trap 'rm -rf "$root"' EXIT
"$here/install.sh" "$root" "$glyfo"
. "$root/env.sh"
cd "$root/home"
worker() {
  local w=$1 fonts=(gyrect10 gystrange10) failures=0 i
  for ((i = 0; i < commands; i++)); do
    local font=${fonts[RANDOM % 2]}
    case $((RANDOM % 5)) in
      0 | 1) glyfopk --mfmode ljfour --bdpi 600 --mag "$((dpi = 300 + RANDOM % 4 * 100))/600" --dpi "$dpi" "$font" ;;
      2) glyfotfm "$font" ;;
      3) glyfolsr ;;
      4) touch "$root/texmf-local/w$w-$i" && glyfoupd "$root/texmf-local" "w$w-$i" ;;
    esac >/dev/null 2>>"$root/worker$w.err" || failures=$((failures + 1))
  done
  echo "$failures" >"$root/worker$w.failures"
}
start=$(date +%s)
for ((w = 0; w < workers; w++)); do worker "$w" & done
wait
failed=$(cat "$root"/worker*.failures | paste -sd+ | bc)
echo "workers: $workers, commands: $((workers * commands)), failed commands: $failed, seconds: $(($(date +%s) - start))"
lost=0
for f in "$root"/texmf-local/w*-*; do
  n=${f##*/}
  grep -qx "$n" "$root/texmf-local/ls-R" || { echo "update lost: $n"; lost=$((lost + 1)); }
done
echo "updates lost: $lost"
bad=0
[ "$failed" -eq 0 ] && [ "$lost" -eq 0 ] || bad=1
"$here/check.sh" "$root" --listed || bad=1
exit $bad

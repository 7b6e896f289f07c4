#!/usr/bin/env bash
# Interrupts at random: starts glyfopk, glyfotfm, glyfolsr and glyfoupd
# RUNS times (default 300) in a fresh installation and sends SIGINT, SIGTERM
# or SIGHUP after a random delay of 0 to 12 ms, counted from the moment the
# program has its signal handlers in place (a signal that arrives while the
# system is still loading the program kills it before any of its code runs,
# and nothing of it exists yet). Then every exit status must be 0 or 3, and
# check.sh must find nothing left over and nothing corrupt.
#   interrupts.sh [RUNS] [GLYFO_BINARY]
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
runs=${1:-300}
glyfo=${2:-$top/build/glyfo}
root=$(mktemp -d /tmp/glyfo-stressXXXXXX)
trap 'rm -rf "$root"' EXIT
"$here/install.sh" "$root" "$glyfo"
. "$root/env.sh"
cd "$root/home"
fonts=(gyrect10 gystrange10)
signals=(INT TERM HUP)
declare -A sent=() statuses=()

# Waits until process $1 is glyfo and catches SIGHUP, SIGINT and SIGTERM, or
# has ended. Until it has exec'd glyfo, the forked shell still has this
# script's handlers (the EXIT trap makes bash catch those signals), which
# the program does not have yet.
glyfo_exe=$(realpath "$glyfo")
wait_for_handlers() {
  local caught exe
  while exe=$(readlink "/proc/$1/exe" 2>/dev/null); do
    if [ "$exe" = "$glyfo_exe" ]; then
      caught=$(awk '/^SigCgt:/ { print $2 }' "/proc/$1/status" 2>/dev/null) || return
      [ -n "$caught" ] && (((0x$caught & 0x4003) == 0x4003)) && return
    fi
  done
}
bad=0
for ((i = 0; i < runs; i++)); do
  font=${fonts[RANDOM % ${#fonts[@]}]}
  case $((RANDOM % 4)) in
    0) cmd=(glyfopk --mfmode ljfour --bdpi 600 --mag "$((dpi = 300 + RANDOM % 4 * 100))/600" --dpi "$dpi" "$font") ;;
    1) cmd=(glyfotfm "$font") ;;
    2) cmd=(glyfolsr) ;;
    3) cmd=(glyfoupd "$root/texmf-local" README) ;;
  esac
  # Fonts made by earlier runs go, so that the generators really run.
  if ((RANDOM % 2)); then
    find "$root" \( -path '*/fonts/pk/*' -name '*.pk' -o -path '*/fonts/tfm/*' -name '*.tfm' \
      -newer "$root/env.sh" \) -delete
  fi
  "${cmd[@]}" >/dev/null 2>&1 &
  pid=$!
  wait_for_handlers "$pid"
  sleep "0.$(printf "%03d" $((RANDOM % 12)))"
  sig=${signals[RANDOM % 3]}
  kill -s "$sig" "$pid" 2>/dev/null && sent[$sig]=$((${sent[$sig]:-0} + 1))
  wait "$pid"
  st=$?
  statuses[$st]=$((${statuses[$st]:-0} + 1))
  if [ "$st" -ne 0 ] && [ "$st" -ne 3 ]; then
    echo "run $i: ${cmd[*]} after SIG$sig ended with $st"; bad=1
  fi
done
echo "runs: $runs; signals sent: INT ${sent[INT]:-0}, TERM ${sent[TERM]:-0}, HUP ${sent[HUP]:-0}"
for st in "${!statuses[@]}"; do echo "  exit status $st: ${statuses[$st]}"; done
"$here/check.sh" "$root" || bad=1
exit $bad

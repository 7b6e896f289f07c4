#!/usr/bin/env bash
# The stress runs, with the sizes of the arguments (defaults: 300
# interrupted runs; 4 workers of 100 commands; 200 runs killed at random
# moments besides the kills at every system call that changes a file).
# Needs a built glyfo.
#   run.sh [GLYFO_BINARY] [RUNS] [WORKERS] [COMMANDS] [KILLS]
set -uo pipefail
here=$(dirname "$0")
glyfo=${1:-$(cd "$here/../.." && pwd)/build/glyfo}
"$here/interrupts.sh" "${2:-300}" "$glyfo" && "$here/load.sh" "${3:-4}" "${4:-100}" "$glyfo" &&
  "$here/crash.sh" "${5:-200}" "$glyfo"

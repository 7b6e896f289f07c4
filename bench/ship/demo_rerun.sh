#!/bin/sh
# Times README command 1 on a machine where it ran before: a warm run of
# scripts/demo (set-up check, up-to-date build, the sample installation laid
# out anew, two fonts made and shown), then pkview over every glyph of the
# largest PK file the demo made.
# Usage: bench/ship/demo_rerun.sh [RUNS]   (scratch: /tmp/glyfo-bench-demo)
set -eu
runs=${1:-5}
top=$(cd "$(dirname "$0")/../.." && pwd)
scratch=/tmp/glyfo-bench-demo
export GLYFO_DEMO_DIR=$scratch
bash "$top/scripts/demo" >/dev/null 2>&1   # warm-up: the first run may build

start=$(date +%s.%N)
i=0
while [ $i -lt "$runs" ]; do
  bash "$top/scripts/demo" >/dev/null 2>&1
  i=$((i + 1))
done
end=$(date +%s.%N)
awk -v s="$start" -v e="$end" -v n="$runs" \
  'BEGIN { printf "scripts/demo, warm: %.2f s per run (%d runs)\n", (e - s) / n, n }'

pk=$scratch/texmf-var/fonts/pk/modeless/urw/sans/dpi600/uhvr8a.pk
# GNU time (Debian package "time") reports the peak memory.
/usr/bin/time -f "pkview, all glyphs of uhvr8a.pk: %e s, %M KiB peak" \
  "${GLYFO_BUILD_DIR:-$top/build}/tools/pkview" "$pk" >/dev/null

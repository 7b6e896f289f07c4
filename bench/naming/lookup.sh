#!/usr/bin/env bash
# glyfonam against kpsewhich: both look up the same TFM file in an
# installation whose ls-R databases list about 250,000 files.
#
#   bench/naming/lookup.sh GLYFO_BINARY [KPSEWHICH] [FILES] [RUNS]
#
# The installation is generated under /tmp and removed at the end. Prints the
# mean wall time of each command over RUNS runs and their ratio.
set -euo pipefail

glyfo=$(realpath "${1:?usage: $0 GLYFO_BINARY [KPSEWHICH] [FILES] [RUNS]}")
kpsewhich=$(realpath "${2:-$(dirname "$0")/../../third_party/bin/kpsewhich}")
files=${3:-250000}
runs=${4:-40}

root=$(mktemp -d /tmp/glyfo-bench-naming.XXXXXX)
trap 'rm -rf "$root"' EXIT

# shellcheck source=../lib/installation.sh
. "$(dirname "$0")/../lib/installation.sh"
new_installation "$root" "$glyfo"
mkdir -p "$root/texmf-dist/fonts/tfm/public/cm"
: > "$root/texmf-dist/fonts/tfm/public/cm/cmr10.tfm"

# A distribution-shaped listing: many directories of a few dozen files each,
# in the kinds of font directories a distribution has. Only cmr10.tfm exists
# on disk; lookups of other names never reach the disk through the database.
awk -v files="$files" 'BEGIN {
  print "% ls-R -- filename database for kpathsea; do not change this line."
  print ""; print "./:"; print "fonts"; print "web2c"
  print ""; print "./fonts/tfm/public/cm:"; print "cmr10.tfm"
  split("tfm source type1 afm vf enc map pk", kinds, " ")
  n = 0; d = 0
  while (n < files) {
    kind = kinds[d % 8 + 1]
    printf "\n./fonts/%s/supplier%d/family%d:\n", kind, d % 97, d
    for (i = 0; i < 40 && n < files; i++) { printf "font%d_%d.%s\n", d, i, kind; n++ }
    d++
  }
}' > "$root/texmf-dist/ls-R"
for tree in texmf-local texmf-var/fonts; do
  printf '%% ls-R -- filename database for kpathsea; do not change this line.\n\n./:\nls-R\n' \
    > "$root/$tree/ls-R"
done

export TEXMFCNF=$root/web2c TMPDIR=$root/tmp LC_ALL=C
cd "$root/home"
echo "glyfonam: $("$root/bin/glyfonam" cmr10)"
echo "kpsewhich: $("$kpsewhich" cmr10.tfm)"

# The two commands run alternately, so that a change in the machine's load
# falls on both alike; each run's wall time is summed per command.
"$root/bin/glyfonam" cmr10 > /dev/null  # warm the page cache
"$kpsewhich" cmr10.tfm > /dev/null
nam_ns=0 kpse_ns=0
for ((i = 0; i < runs; i++)); do
  t0=$(date +%s%N); "$root/bin/glyfonam" cmr10 > /dev/null
  t1=$(date +%s%N); "$kpsewhich" cmr10.tfm > /dev/null
  t2=$(date +%s%N)
  nam_ns=$((nam_ns + t1 - t0)) kpse_ns=$((kpse_ns + t2 - t1))
done
nam_us=$((nam_ns / runs / 1000)) kpse_us=$((kpse_ns / runs / 1000))
echo "files listed: $files, runs: $runs"
echo "glyfonam cmr10:      ${nam_us} us"
echo "kpsewhich cmr10.tfm: ${kpse_us} us"
awk -v a="$nam_us" -v b="$kpse_us" 'BEGIN { printf "ratio: %.3f\n", a / b }'
if [ -x /usr/bin/time ]; then
  nam_kb=$(/usr/bin/time -f %M "$root/bin/glyfonam" cmr10 2>&1 >/dev/null | tail -n1)
  kpse_kb=$(/usr/bin/time -f %M "$kpsewhich" cmr10.tfm 2>&1 >/dev/null | tail -n1)
  echo "peak memory: glyfonam ${nam_kb} KiB, kpsewhich ${kpse_kb} KiB"
fi

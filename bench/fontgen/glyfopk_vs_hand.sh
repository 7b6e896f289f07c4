#!/bin/sh
# Times glyfopk on the Metafont route against the same steps done by hand
# (the mode query, mf, gftopk, a move) in one installation.
# Usage: bench/fontgen/glyfopk_vs_hand.sh INSTALLATION_ROOT [RUNS]
# INSTALLATION_ROOT is a texmf installation laid out like the test one
# (texmf-dist with our base and fonts, web2c/texmf.cnf, bin/ with glyfopk).
set -eu
root=$1
runs=${2:-20}
export TEXMFCNF="$root/web2c" TMPDIR="$root/tmp" LC_ALL=C
export PATH="$root/bin:$(cd "$(dirname "$0")/../.." && pwd)/third_party/bin:/usr/bin:/bin"
pkdir="$root/texmf-dist/fonts/pk/ljfour/public/glyfotest/dpi600"
cd "$root/home"

by_tool() {
  i=0
  while [ $i -lt "$runs" ]; do
    rm -f "$pkdir/gyrect10.pk"
    glyfopk --mfmode ljfour --bdpi 600 --mag 1+0/600 --dpi 600 gyrect10 >/dev/null 2>&1
    i=$((i + 1))
  done
}

by_hand() {
  i=0
  while [ $i -lt "$runs" ]; do
    rm -f "$pkdir/gyrect10.pk"
    work=$(mktemp -d "$TMPDIR/handXXXXXX")
    (cd "$work" &&
      mf '\mode:=ljfour;mode_setup;message"BDPI= "&decimal round pixels_per_inch;end.' \
        </dev/null 2>&1 | grep -q 'DPI= 600' &&
      mf '\mode:=ljfour; mag:=1+0/600; nonstopmode; input gyrect10' </dev/null >/dev/null 2>&1 &&
      gftopk ./gyrect10.600gf gyrect10.pk >/dev/null 2>&1 &&
      mkdir -p "$pkdir" && mv gyrect10.pk "$pkdir/gyrect10.pk")
    rm -rf "$work"
    i=$((i + 1))
  done
}

now() { date +%s.%N; }
t0=$(now); by_hand; t1=$(now); by_tool; t2=$(now)
echo "$runs runs: by hand $(echo "$t1 - $t0" | bc) s, glyfopk $(echo "$t2 - $t1" | bc) s," \
  "ratio $(echo "scale=3; ($t2 - $t1) / ($t1 - $t0)" | bc)"

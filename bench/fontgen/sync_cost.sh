#!/usr/bin/env bash
# What making generated files survive a power cut costs: glyfopk and glyfotfm
# in the sample installation, on a font of real size (gydrx10: 128 characters
# in the sample family's broad-nib style, about 18 KB as a 600 dpi PK file),
# run by two builds of glyfo in alternated pairs of whole runs.
#
#   sync_cost.sh GLYFO_A GLYFO_B [PAIRS] [WORK_DIR]
#       lays out one sample installation per build (below WORK_DIR, default
#       /tmp/glyfo-bench-sync) and prints, per command, the median wall time
#       of A and of B in milliseconds and the median of the ratios A/B.
#   sync_cost.sh --one ROOT pk|tfm
#       one run in an installation laid out before: the font is removed, then
#       made again (for a timer of one's own).
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
tools=$top/third_party/bin

# Makes ROOT a copy of the sample installation run by GLYFO, with gydrx10.
lay_out() {
  local root=$1 glyfo=$2 cmd
  rm -rf "$root"
  mkdir -p "$root/web2c" "$root/bin" "$root/home" "$root/tmp"
  for tree in texmf-local/fonts texmf-var/fonts; do
    mkdir -p "$root/$tree/pk" "$root/$tree/tfm" "$root/$tree/source"
  done
  cp -R "$top/examples/texmf-dist" "$root/"
  sed "s|@ROOT@|$root|" "$top/examples/texmf.cnf" >"$root/web2c/texmf.cnf"
  for cmd in glyfopk glyfotfm glyfotex glyfomf glyfolsr glyfoupd glyfodir glyformd glyfonam; do
    ln -s "$glyfo" "$root/bin/$cmd"
  done
  cat >"$root/texmf-dist/fonts/source/public/gydemo/gydrx10.mf" <<'MF'
% gydrx10.mf -- a font of real size for benchmarks: 128 characters drawn
% with the sample family's broad nib.
design_size := 10; numeric weight; weight := 0.8;
mode_setup;
font_size design_size;
vardef modulo(expr a, b) = a - b*floor(a/b) enddef;
numeric u, nib, m, s;
u := pixels(design_size/18);
nib := pixels(weight*design_size/10);
m := nib/2 + u; s := nib/3;
pickup pencircle xscaled nib yscaled (nib/2.5) rotated 30;
for c = 0 step 1 until 127:
  beginchar(c, (8 + modulo(c, 5))*design_size/18, 0.72design_size, 0.22design_size);
    draw (m, s){up}..(w/2, h - s)..{down}(w - m, modulo(c, 7)*h/7 + s);
    draw (m, -d + s)--(w - m, modulo(c, 3)*h/3 + s);
    if modulo(c, 2) = 0: draw (w/2, h/2)..(w - m, h/3)..(w/2, s)..(m, h/3)..cycle; fi
  endchar;
endfor
end
MF
  (
    export TEXMFCNF=$root/web2c PATH=$root/bin:$tools:/usr/bin:/bin TMPDIR=$root/tmp
    cd "$root/texmf-dist/web2c" && mf -ini gyplain </dev/null >/dev/null &&
      mv gyplain.base mf.base && rm -f gyplain.log
    cd "$root/home" && glyfolsr >/dev/null
  )
}

# One run of `what` (pk or tfm) in ROOT, its font removed first.
one() {
  local root=$1 what=$2
  export TEXMFCNF=$root/web2c PATH=$root/bin:$tools:/usr/bin:/bin TMPDIR=$root/tmp LC_ALL=C
  cd "$root/home"
  case $what in
    pk)
      rm -f "$root"/texmf-dist/fonts/pk/ljfour/public/gydemo/dpi600/gydrx10.pk
      glyfopk --mfmode ljfour --bdpi 600 --mag 1+0/600 --dpi 600 gydrx10 >/dev/null 2>&1
      ;;
    tfm)
      rm -f "$root"/texmf-dist/fonts/tfm/public/gydemo/gydrx10.tfm \
        "$root"/texmf-dist/fonts/pk/ljfour/public/gydemo/dpi600/gydrx10.pk
      glyfotfm gydrx10 >/dev/null 2>&1
      ;;
  esac
}

if [ "${1:-}" = --one ]; then
  one "$2" "$3"
  exit
fi

glyfo_a=$(realpath "$1") glyfo_b=$(realpath "$2")
pairs=${3:-10}
work=${4:-/tmp/glyfo-bench-sync}
lay_out "$work/a" "$glyfo_a"
lay_out "$work/b" "$glyfo_b"
(one "$work/a" pk && one "$work/b" pk) || { echo "sync_cost: a warm-up run failed" >&2; exit 1; }

now() { date +%s%N; }
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
for what in pk tfm; do
  : >"$work/$what.a"
  : >"$work/$what.b"
  : >"$work/$what.ratio"
  for ((i = 0; i < pairs; i++)); do
    t0=$(now); (one "$work/a" $what); t1=$(now); (one "$work/b" $what); t2=$(now)
    a=$(((t1 - t0) / 1000)) b=$(((t2 - t1) / 1000))
    echo "$a" >>"$work/$what.a"
    echo "$b" >>"$work/$what.b"
    awk -v a="$a" -v b="$b" 'BEGIN { printf "%.4f\n", a / b }' >>"$work/$what.ratio"
  done
  printf '%-4s A %8.1f ms   B %8.1f ms   A/B %s (median of %d pairs)\n' "$what" \
    "$(median <"$work/$what.a" | awk '{ print $1 / 1000 }')" \
    "$(median <"$work/$what.b" | awk '{ print $1 / 1000 }')" \
    "$(median <"$work/$what.ratio")" "$pairs"
done

#!/usr/bin/env bash
# Times glyfopk and glyfotfm against the same work done by hand in an
# installation whose ls-R holds the real entries and about LINES (default
# 1,000,000) synthetic lines, as alternated pairs; prints the medians of
# wall and CPU time (user + system, children included) and their ratios.
#   glyfopk  against  mf, gftopk, a move of the PK
#   glyfotfm against  mf, gftopk, moves of the TFM and of the PK
# Every tool is started as a user would start it: same environment, the
# installation's databases in force.
# Usage: bench/fontgen/scale.sh [GLYFO_BINARY]
#   RUNS   pairs per comparison (default 5)
#   LINES  synthetic ls-R lines (default 1000000)
#   BENCH_DIR  where the installation is laid out once and kept
#              (default build/bench-scale in the repository)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
glyfo=$(realpath "${1:-$top/build/glyfo}")
runs=${RUNS:-5}
lines=${LINES:-1000000}
root=${BENCH_DIR:-$top/build/bench-scale}/inst-$lines
# shellcheck source=../lib/installation.sh
. "$here/../lib/installation.sh"

# The installation, laid out once: the test fonts and base, real ls-R files
# built by glyfolsr, then the synthetic directory blocks appended to the
# main tree's ls-R. Its size is kept so that each run can start from it.
if [ ! -f "$root/ready" ]; then
  rm -rf "$root"
  new_installation "$root" "$glyfo"
  add_metafont "$root"
  (eval "$(installation_env "$root")" &&
    glyfolsr "$root/texmf-dist" "$root/texmf-local" "$root/texmf-var/fonts" >/dev/null)
  awk -v lines="$lines" 'BEGIN {
    for (d = 0; written < lines; d++) {
      printf "\n./fonts/synthetic/s%d/d%d:\n", d % 97, d
      for (i = 0; i < 99 && written + i + 2 < lines; i++)
        printf "some-longer-file-name-%d-%d.tfm\n", d, i
      written += i + 2
    }
  }' >>"$root/texmf-dist/ls-R"
  stat -c %s "$root/texmf-dist/ls-R" >"$root/ls-R.size"
  touch "$root/ready"
fi
ln -sf "$glyfo" "$root/bin/glyfopk"
ln -sf "$glyfo" "$root/bin/glyfotfm"
eval "$(installation_env "$root")"
size=$(cat "$root/ls-R.size")
pkdir=$root/texmf-dist/fonts/pk/ljfour/public/glyfotest/dpi600
tfmdir=$root/texmf-dist/fonts/tfm/public/glyfotest
font=gyrect10

# Back to the laid-out state: no generated font, the ls-R without the
# entries the last glyfo run appended.
reset_state() {
  rm -f "$pkdir/$font.pk" "$tfmdir/$font.tfm"
  truncate -s "$size" "$root/texmf-dist/ls-R"
}

# mf and gftopk in a scratch directory, then the moves a user would make:
# the PK alone, or (with "tfm") the TFM and the PK.
by_hand() {
  local work
  work=$(mktemp -d "$TMPDIR/handXXXXXX")
  (cd "$work" &&
    mf "\\mode:=ljfour; mag:=1; nonstopmode; input $font" </dev/null &&
    gftopk ./$font.600gf $font.pk &&
    if [ "${1:-}" = tfm ]; then
      mkdir -p "$tfmdir" && mv $font.tfm "$tfmdir/$font.tfm"
    fi &&
    mkdir -p "$pkdir" && mv $font.pk "$pkdir/$font.pk")
  rm -rf "$work"
}
pk_by_hand() { by_hand; }
tfm_by_hand() { by_hand tfm; }
pk_by_tool() {
  glyfopk --mfmode ljfour --bdpi 600 --mag 1+0/600 --dpi 600 $font
}
tfm_by_tool() {
  glyfotfm $font
}
export -f by_hand pk_by_hand tfm_by_hand pk_by_tool tfm_by_tool
export font pkdir tfmdir

# Runs one variant from the laid-out state; prints "wall cpu" in seconds.
# The variant must leave its font in place, or the pair is worthless.
measure() {
  local fn=$1 check=$2 out
  reset_state
  out=$(mktemp "$TMPDIR/timeXXXXXX")
  /usr/bin/time -f '%e %U %S' -o "$out" bash -c "$fn" >/dev/null 2>&1
  [ -s "$check" ] || { echo "scale.sh: $fn made no $check" >&2; exit 1; }
  awk '{ printf "%.2f %.2f\n", $1, $2 + $3 }' "$out"
  rm -f "$out"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
ratio() { echo "scale=3; $1 / $2" | bc; }

# Alternated pairs: the order within a pair changes each time, so that a
# warm cache or a neighbour's load favours neither side.
compare() {
  local label=$1 hand=$2 tool=$3 check=$4 i a b
  local hw=() hc=() tw=() tc=()
  for ((i = 0; i < runs; i++)); do
    if ((i % 2 == 0)); then
      read -r a b < <(measure "$hand" "$check"); hw+=("$a"); hc+=("$b")
      read -r a b < <(measure "$tool" "$check"); tw+=("$a"); tc+=("$b")
    else
      read -r a b < <(measure "$tool" "$check"); tw+=("$a"); tc+=("$b")
      read -r a b < <(measure "$hand" "$check"); hw+=("$a"); hc+=("$b")
    fi
  done
  local mhw mhc mtw mtc
  mhw=$(printf '%s\n' "${hw[@]}" | median); mhc=$(printf '%s\n' "${hc[@]}" | median)
  mtw=$(printf '%s\n' "${tw[@]}" | median); mtc=$(printf '%s\n' "${tc[@]}" | median)
  echo "$label: by hand wall $mhw s cpu $mhc s; $label wall $mtw s cpu $mtc s;" \
    "wall ratio $(ratio "$mtw" "$mhw"), cpu ratio $(ratio "$mtc" "$mhc")" \
    "(medians of $runs alternated pairs)"
  echo "  by hand wall: ${hw[*]}"
  echo "  $label wall: ${tw[*]}"
}

echo "== $(wc -l <"$root/texmf-dist/ls-R") ls-R lines in $root/texmf-dist"
compare "glyfopk" pk_by_hand pk_by_tool "$pkdir/$font.pk"
compare "glyfotfm" tfm_by_hand tfm_by_tool "$tfmdir/$font.tfm"
reset_state

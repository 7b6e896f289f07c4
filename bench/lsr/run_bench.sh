#!/usr/bin/env bash
# Times ls-R rebuilds against a plain walk, their peak memory, and the start-up
# cost of the database-free commands in an installation with a huge ls-R.
# Usage: run_bench.sh [GLYFO_BINARY]   (default: build/glyfo in the repository)
# Trees and installations are made once under $BENCH_DIR (default /tmp/glyfo-bench).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
glyfo=$(realpath "${1:-$here/../../build/glyfo}")
work=${BENCH_DIR:-/tmp/glyfo-bench}
runs=${RUNS:-7}
mkdir -p "$work/bin"
for cmd in glyfolsr glyfoupd glyfodir glyformd glyfotex; do ln -sf "$glyfo" "$work/bin/$cmd"; done
export PATH="$work/bin:$PATH" LC_ALL=C

python3 "$here/gen_tree.py" "$work/tree1" 1
python3 "$here/gen_tree.py" "$work/tree10" 10

# An installation whose one tree has an ls-R of LINES lines.
make_inst() {
  local inst=$1 lines=$2
  [ -f "$inst/ready" ] && return 0
  mkdir -p "$inst/web2c" "$inst/texmf-dist/fonts/tfm" "$inst/tmp" "$inst/small/a/b"
  touch "$inst/texmf-dist/fonts/tfm/a.tfm" "$inst/small/a/b/c.tex"
  cat > "$inst/web2c/texmf.cnf" <<CNF
TEXMFMAIN = $inst/texmf-dist
TEXMF = \$TEXMFMAIN
TEXMFDBS = \$TEXMFMAIN
VARTEXFONTS = $inst/texmf-dist/fonts
TFMFONTS = .:\$TEXMF/fonts/tfm//
CNF
  python3 - "$inst/texmf-dist/ls-R" "$lines" <<'PY'
import sys
path, lines = sys.argv[1], int(sys.argv[2])
with open(path, "w") as out:
    out.write("% ls-R -- filename database for kpathsea; do not change this line.\n")
    out.write("/dev/null\n\n./:\nfonts\n\n./fonts:\ntfm\n\n./fonts/tfm:\na.tfm\n")
    written, d = 11, 0
    while written < lines:
        out.write("\n./d%d:\n" % d)
        for i in range(min(99, lines - written - 2)):
            out.write("some-longer-file-name-%d-%d.tfm\n" % (d, i))
        written += 101
        d += 1
PY
  touch "$inst/ready"
}
make_inst "$work/inst-big" 1000000
make_inst "$work/inst-small" 10

# Median wall time in seconds of RUNS runs of a command.
median() {
  local times=()
  for _ in $(seq "$runs"); do
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1 || true
    end=$(date +%s.%N)
    times+=("$(echo "$end - $start" | bc)")
  done
  printf '%s\n' "${times[@]}" | sort -g | sed -n "$(((runs + 1) / 2))p"
}
# Median over RUNS samples of the mean CPU time (user + system) of 20
# back-to-back runs. Loading a database is CPU work; wall time on a shared
# machine is mostly noise at this scale, and one start-up is too short alone.
median_loop() {
  local times=() line
  line=$(printf '%q ' "$@")
  for _ in $(seq "$runs"); do
    times+=("$(/usr/bin/time -f '%U %S' bash -c "for i in \$(seq 20); do $line >/dev/null 2>&1; done" 2>&1 |
               tail -1 | awk '{printf "%.5f", ($1 + $2) / 20}')")
  done
  printf '%s\n' "${times[@]}" | sort -g | sed -n "$(((runs + 1) / 2))p"
}
ratio() { echo "scale=2; $1 / $2" | bc; }
peak_kb() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }

echo "== glyfolsr against find, $(find "$work/tree1" | wc -l) names"
export TEXMFCNF="$work/inst-small/web2c" TMPDIR="$work/inst-small/tmp"
find_t=$(median find "$work/tree1" -printf '')
lsr_t=$(median glyfolsr "$work/tree1")
echo "find $find_t s, glyfolsr $lsr_t s, ratio $(ratio "$lsr_t" "$find_t") (target <= 1.5)"
echo "== peak memory of glyfolsr"
echo "tree1:  $(peak_kb glyfolsr "$work/tree1") KB"
echo "tree10: $(peak_kb glyfolsr "$work/tree10") KB ($(find "$work/tree10" | wc -l) names)"

echo "== start-up (CPU seconds per run) with a 1,000,000-line ls-R against a 10-line one"
for cmd in "glyfoupd TREE/fonts/tfm a.tfm" "glyfolsr INST/small" "glyfodir INST/tmp/x/y" \
           "glyformd INST/tmp/x" "glyfotex a b c"; do
  declare -A t=()
  for size in big small; do
    inst="$work/inst-$size"
    export TEXMFCNF="$inst/web2c" TMPDIR="$inst/tmp"
    line=${cmd//TREE/$inst/texmf-dist}
    line=${line//INST/$inst}
    # shellcheck disable=SC2086
    t[$size]=$(median_loop $line)
  done
  echo "$cmd: big $(printf %.4f "${t[big]}") s, small $(printf %.4f "${t[small]}") s, ratio $(ratio "${t[big]}" "${t[small]}") (target <= 1.2)"
done

#!/usr/bin/env bash
# Kills the writing commands with SIGKILL and checks what they leave:
#   - at random moments, glyfo alone or with its children (RANDOM_KILLS
#     runs, default 200);
#   - at the entry of each system call by which glyfo changes a file (strace
#     counts the calls of a run and injects SIGKILL at each in turn).
# The commands: glyfopk as kpathsea starts it, glyfotfm, glyfomf, glyfolsr on a
# tree of 3,000 files, glyfoupd; each in a tree with ls-R and in one without.
# After each kill: every font and driver under its final name is whole, the
# tree's ls-R (when there is one) starts with the magic line, ends with a
# newline, names only files that exist and still lists every file the tree
# held; the same command run again succeeds at once with a whole, listed
# file. At the end, after one glyfolsr, no file of ours is left in the trees
# and no work directory in TMPDIR.
#   crash.sh [RANDOM_KILLS] [GLYFO_BINARY]
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
kills=${1:-200}
glyfo=${2:-$top/build/glyfo}
tools="$top/third_party/bin"
root=$(mktemp -d /tmp/glyfo-crashXXXXXX)
trap 'rm -rf "$root"' EXIT
"$here/install.sh" "$root" "$glyfo"
# shellcheck disable=SC1091
. "$root/env.sh"
magic='% ls-R -- filename database for kpathsea; do not change this line.'
dist=$root/texmf-dist local=$root/texmf-local
# Our temporary names, and the older ones, anywhere in a tree.
ours='.*/(\.glyfo-[a-z0-9]{10}|(ls|pk|tf|mf)[A-Za-z0-9]{6})'

# The tree of thousands of files that the rebuild lists.
for d in $(seq -w 0 59); do
  mkdir -p "$local/big/d$d"
  (cd "$local/big/d$d" && touch $(seq -f 'f%02g.tfm' 0 49))
done
cd "$root/home" || exit 1
glyfolsr >/dev/null 2>&1

pk_file=$dist/fonts/pk/ljfour/public/glyfotest/dpi600/gyrect10.pk
tfm_file=$dist/fonts/tfm/public/glyfotest/gyrect10.tfm
mf_file=$dist/fonts/source/public/glyfotest/ecrm1095.mf
mf_text=$'if unknown exbase: input exbase fi;\ngensize:=10.95;\ngenerate ecrm;'
commands=(pk tfm mf lsr upd)

# The command line of each command.
argv_of() {
  case $1 in
    pk) argv=(glyfopk --mfmode ljfour --bdpi 600 --mag 1+0/600 --dpi 600 gyrect10) ;;
    tfm) argv=(glyfotfm gyrect10) ;;
    mf) argv=(glyfomf ecrm1095) ;;
    lsr) argv=(glyfolsr "$local") ;;
    upd) argv=(glyfoupd "$local/big/d00" f00.tfm) ;;
  esac
}
tree_of() { case $1 in lsr | upd) tree=$local ;; *) tree=$dist ;; esac; }
result_of() {
  case $1 in pk) result=$pk_file ;; tfm) result=$tfm_file ;; mf) result=$mf_file ;; *) result= ;; esac
}

problems=0
problem() {
  echo "crash: $*" >&2
  problems=$((problems + 1))
}

# Sets the scene: the command's files gone, so that it really makes them, and
# its tree with a fresh ls-R or without one. Records what the tree holds.
prepare() {
  local cmd=$1 state=$2
  tree_of "$cmd"
  case $cmd in
    pk) rm -f "$pk_file" ;;
    tfm) rm -f "$tfm_file" "$pk_file" ;;
    mf) rm -f "$mf_file" ;;
  esac
  if [ "$state" = with ]; then glyfolsr "$tree" >/dev/null 2>&1; else rm -f "$tree/ls-R"; fi
  (cd "$tree" && find . -mindepth 1 ! -name ls-R -printf '%P\n' |
    grep -Ev '(^|/)(\.glyfo-[a-z0-9]{10}|(ls|pk|tf|mf)[A-Za-z0-9]{6})$') \
    >"$root/held"
}

# Whether a font or driver under its final name is whole.
whole() {
  case $1 in
    *.pk) "$tools/pktype" "$1" >/dev/null 2>&1 ;;
    *.tfm) "$tools/tftopl" "$1" >/dev/null 2>&1 ;;
    *.mf) [ "$(cat "$1")" = "$mf_text" ] ;;
  esac
}

# The paths (relative to the tree) that the tree's ls-R lists, one per line.
listed() {
  awk 'NR <= 2 { next }
       /^$/ { next }
       /:$/ { dir = substr($0, 3, length($0) - 3); sub(/^\//, "", dir); next }
       { print (dir == "" ? $0 : dir "/" $0) }' "$1/ls-R"
}

# What a killed run may leave: checks every final file and the tree's ls-R.
check_after_kill() {
  local what=$1 f
  for f in "$pk_file" "$tfm_file" "$mf_file"; do
    if [ -e "$f" ] && ! whole "$f"; then problem "$what: $f is not whole"; fi
  done
  [ -e "$tree/ls-R" ] || return 0
  [ "$(head -n1 "$tree/ls-R")" = "$magic" ] || problem "$what: $tree/ls-R lacks the magic line"
  [ "$(tail -c1 "$tree/ls-R" | od -An -c | tr -d ' ')" = '\n' ] ||
    problem "$what: $tree/ls-R does not end with a newline"
  listed "$tree" | sort -u >"$root/listed"
  while IFS= read -r p; do
    [ -e "$tree/$p" ] || [ -L "$tree/$p" ] || problem "$what: ls-R names $p, which is not there"
  done <"$root/listed"
  local missing
  missing=$(sort -u "$root/held" | comm -23 - "$root/listed" | head -n 3)
  [ -z "$missing" ] || problem "$what: ls-R lost what the tree held: $missing"
}

# The same command again, not killed: it succeeds at once with a whole,
# listed file.
check_rerun() {
  local cmd=$1 what=$2 out status
  argv_of "$cmd"
  out=$("${argv[@]}" 2>"$root/err")
  status=$?
  if [ $status -ne 0 ]; then
    problem "$what: the next run ended with $status: $(tail -n 2 "$root/err")"
    return
  fi
  result_of "$cmd"
  tree_of "$cmd"
  listed "$tree" | sort -u >"$root/listed"
  if [ -n "$result" ]; then
    [ "$out" = "$result" ] || problem "$what: the next run printed \`$out'"
    whole "$result" || problem "$what: the next run's $result is not whole"
    grep -qxF "${result#"$tree"/}" "$root/listed" || problem "$what: $result is not listed"
  fi
  [ "$cmd" != upd ] || grep -qxF big/d00/f00.tfm "$root/listed" ||
    problem "$what: the entry is not listed"
  local missing
  missing=$(sort -u "$root/held" | comm -23 - "$root/listed" | head -n 3)
  [ -z "$missing" ] || problem "$what: after the next run ls-R lacks $missing"
}

# --- kills at random moments ---------------------------------------------
declare -A longest=([pk]=150 [tfm]=150 [mf]=25 [lsr]=60 [upd]=25)
declare -A done_by=()
for ((i = 0; i < kills; i++)); do
  cmd=${commands[RANDOM % 5]}
  state=$([ $((RANDOM % 2)) = 0 ] && echo with || echo without)
  children=$((RANDOM % 2))
  prepare "$cmd" "$state"
  argv_of "$cmd"
  "${argv[@]}" >/dev/null 2>&1 &
  pid=$!
  delay=$((RANDOM % ${longest[$cmd]}))
  sleep "$((delay / 1000)).$(printf '%03d' $((delay % 1000)))"
  if [ $children = 1 ]; then
    for child in $(cat "/proc/$pid/task/$pid/children" 2>/dev/null); do
      kill -KILL "$child" 2>/dev/null
    done
  fi
  kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  what="random kill $i of $cmd ($state ls-R, after ${delay} ms$([ $children = 1 ] && echo ', children too'))"
  check_after_kill "$what"
  check_rerun "$cmd" "$what"
  done_by[$cmd]=$((${done_by[$cmd]:-0} + 1))
done
echo "random kills: $kills (pk ${done_by[pk]:-0}, tfm ${done_by[tfm]:-0}," \
  "mf ${done_by[mf]:-0}, lsr ${done_by[lsr]:-0}, upd ${done_by[upd]:-0})"

# --- kills at each system call that changes a file ---------------------------
calls=openat,write,pwrite64,writev,rename,renameat,renameat2,link,linkat,unlink,unlinkat,mkdir,mkdirat,rmdir,fchmod,fchmodat,ftruncate,fsync,fdatasync
points=0
for cmd in "${commands[@]}"; do
  for state in with without; do
    prepare "$cmd" "$state"
    argv_of "$cmd"
    strace -qq -o "$root/trace" -e trace="$calls" "$(command -v "${argv[0]}")" "${argv[@]:1}" \
      >/dev/null 2>&1 || problem "$cmd ($state ls-R) failed under strace"
    # Each call that changes a file, as its name and its number among the
    # calls of that name: writes to 0-2 and opens for reading change nothing.
    awk '{
           name = $0; sub(/\(.*/, "", name)
           if (name !~ /^[a-z0-9]+$/) next
           n = ++count[name]
           if (name ~ /^(write|pwrite64|writev|fsync|fdatasync)$/ && $0 ~ /^[a-z0-9]+\([012],/) next
           if (name == "openat" && $0 !~ /O_(WRONLY|RDWR|CREAT|TRUNC|TMPFILE)/) next
           print name, n
         }' "$root/trace" >"$root/points"
    while read -r call n; do
      prepare "$cmd" "$state"
      argv_of "$cmd"
      # (a subshell, so that the shell's "Killed" goes nowhere)
      (strace -qq -o /dev/null -e trace="$call" -e inject="$call:signal=SIGKILL:when=$n" \
        "$(command -v "${argv[0]}")" "${argv[@]:1}" >/dev/null 2>&1; :) 2>/dev/null
      what="$cmd ($state ls-R) killed at $call #$n"
      check_after_kill "$what"
      check_rerun "$cmd" "$what"
      points=$((points + 1))
    done <"$root/points"
  done
done
echo "kills at system calls that change a file: $points"

# --- what is left ---------------------------------------------------------
glyfolsr >/dev/null 2>&1 || problem "the last glyfolsr failed"
left=$(find "$root"/texmf-* -regextype posix-extended -regex "$ours" | head -n 5)
[ -z "$left" ] || problem "files of killed runs left in the trees: $left"
# Work directories of runs killed in their set-up, before their capture file
# existed, or in their removal, after it went, are left alone for a minute: let that time pass, then later runs
# remove them all, a few at a time.
find "$root/tmp" -mindepth 1 -maxdepth 1 -name 'gy*' -exec touch -d '2 hours ago' {} +
for ((i = 0; i < 100; i++)); do
  [ -n "$(find "$root/tmp" -mindepth 1 -maxdepth 1 -name 'gy*' -print -quit)" ] || break
  glyfotex a b c || problem "glyfotex failed"
done
dirs=$(find "$root/tmp" -mindepth 1 -maxdepth 1 -name 'gy*' | wc -l)
[ "$dirs" -eq 0 ] || problem "work directories left: $dirs: $(ls "$root/tmp" | head -n 5)"
echo "problems: $problems"
[ "$problems" -eq 0 ]

#!/usr/bin/env bash
# Checks an installation after a stress run: no work directory or temporary
# file left, every ls-R starts with the magic line, every PK and TFM is
# accepted by pktype/tftopl, and (with --listed) every font is in its tree's
# ls-R. Prints the counts; exits 1 on any problem.
set -uo pipefail
root=$1 listed=${2:-}
top=$(cd "$(dirname "$0")/../.." && pwd)
tools="$top/third_party/bin"
magic='% ls-R -- filename database for kpathsea; do not change this line.'
bad=0
left=$(find "$root/tmp" -mindepth 1 -maxdepth 1 -name 'gy*' | wc -l)
temps=$(find "$root"/texmf-* "$root/home" -regextype posix-extended \
          -regex '.*/(\.glyfo-[a-z0-9]{10}|(ls|pk|tf|mf)[A-Za-z0-9]{6})' | wc -l)
[ "$left" -eq 0 ] || { echo "leftover work directories: $left"; bad=1; }
[ "$temps" -eq 0 ] || { echo "leftover temporary files: $temps"; bad=1; }
for db in "$root/texmf-dist/ls-R" "$root/texmf-local/ls-R" "$root/texmf-var/fonts/ls-R"; do
  [ "$(head -n1 "$db")" = "$magic" ] || { echo "bad first line: $db"; bad=1; }
done
fonts=0 corrupt=0 unlisted=0
while IFS= read -r f; do
  fonts=$((fonts + 1))
  case $f in
    *.pk) "$tools/pktype" "$f" >/dev/null 2>&1 || { echo "corrupt: $f"; corrupt=$((corrupt + 1)); } ;;
    *.tfm) "$tools/tftopl" "$f" >/dev/null 2>&1 || { echo "corrupt: $f"; corrupt=$((corrupt + 1)); } ;;
  esac
  if [ -n "$listed" ]; then
    tree=$root/texmf-var/fonts
    case $f in "$root/texmf-dist/"*) tree=$root/texmf-dist ;; "$root/texmf-local/"*) tree=$root/texmf-local ;; esac
    rel=${f#"$tree"/}
    if ! awk -v d="./${rel%/*}:" -v n="${rel##*/}" '$0==d{inb=1;next} /:$/{inb=0} inb&&$0==n{f=1} END{exit !f}' "$tree/ls-R"; then
      echo "not in ls-R: $f"; unlisted=$((unlisted + 1))
    fi
  fi
done < <(find "$root"/texmf-* -name '*.pk' -o -name '*.tfm' | grep -v '/fixtures/')
[ "$corrupt" -eq 0 ] && [ "$unlisted" -eq 0 ] || bad=1
echo "fonts checked: $fonts, corrupt: $corrupt, not listed: $unlisted, leftovers: $((left + temps))"
exit $bad

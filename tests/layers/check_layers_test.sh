#!/usr/bin/env bash
# The layering check passes on the tree as it is, and fails, naming the
# file, on a copy where a low layer includes a header from above it.
set -euo pipefail
top=$1
bash "$top/scripts/check-layers" "$top/src" >/dev/null
copy=$(mktemp -d)
trap 'rm -rf "$copy"' EXIT
cp -r "$top/src/." "$copy/"
printf '#include "cli/setup.h"\n' >>"$copy/base/paths.cpp"
if out=$(bash "$top/scripts/check-layers" "$copy" 2>&1); then
  echo "an upward include was not caught" >&2
  exit 1
fi
grep -q 'base/paths.cpp includes "cli/setup.h" from a layer above it' <<<"$out"
# A folder missing from the table is refused too.
mkdir "$copy/stray" && printf '\n' >"$copy/stray/x.cpp"
rm "$copy/base/paths.cpp"
cp "$top/src/base/paths.cpp" "$copy/base/paths.cpp"
if bash "$top/scripts/check-layers" "$copy" >/dev/null 2>&1; then
  echo "a folder outside the table was not caught" >&2
  exit 1
fi

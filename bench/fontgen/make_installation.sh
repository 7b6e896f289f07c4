#!/usr/bin/env bash
# Lays out a texmf installation for the font-generation benchmark under
# DIR (default /tmp/glyfo-bench-fontgen): our test Metafont base and fonts,
# a texmf.cnf, and bin/ with the command names linked to a built glyfo.
# Usage: bench/fontgen/make_installation.sh GLYFO_BINARY [DIR]
set -euo pipefail
glyfo=$1
root=${2:-/tmp/glyfo-bench-fontgen}
# shellcheck source=../lib/installation.sh
. "$(dirname "$0")/../lib/installation.sh"
rm -rf "$root"
new_installation "$root" "$glyfo"
add_metafont "$root"
(eval "$(installation_env "$root")" &&
  glyfolsr "$root/texmf-dist" "$root/texmf-local" "$root/texmf-var/fonts" >/dev/null)
echo "$root"

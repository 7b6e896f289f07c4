#!/usr/bin/env bash
# Lays out a hermetic texmf installation for the stress scripts:
#   install.sh ROOT GLYFO_BINARY
# ROOT/texmf-dist (with the test Metafont sources and base), texmf-local,
# texmf-var/fonts, web2c/texmf.cnf, bin/ with the nine command names, home/,
# tmp/. Prints the environment to use as shell assignments (env.sh in ROOT).
set -euo pipefail
root=$1 glyfo=$2
# shellcheck source=../lib/installation.sh
. "$(dirname "$0")/../lib/installation.sh"
new_installation "$root" "$glyfo"
add_metafont "$root"
installation_env "$root" >"$root/env.sh"
# shellcheck disable=SC1091
. "$root/env.sh"
cd "$root/home" && glyfolsr >/dev/null

#!/usr/bin/env bash
# Lays out a hermetic texmf installation for the stress scripts:
#   install.sh ROOT GLYFO_BINARY
# ROOT/texmf-dist (with the test Metafont sources and base), texmf-local,
# texmf-var/fonts, web2c/texmf.cnf, bin/ with the nine command names, home/,
# tmp/. Prints the environment to use as shell assignments (env.sh in ROOT).
set -euo pipefail
root=$1 glyfo=$2
top=$(cd "$(dirname "$0")/../.." && pwd)
tools="$top/third_party/bin"
mkdir -p "$root"/{texmf-dist/web2c,texmf-local,texmf-var/fonts,web2c,bin,home,tmp}
cat >"$root/web2c/texmf.cnf" <<CNF
TEXMFROOT = $root
TEXMFMAIN = \$TEXMFROOT/texmf-dist
TEXMFLOCAL = \$TEXMFROOT/texmf-local
TEXMFVAR = \$TEXMFROOT/texmf-var
VARTEXFONTS = \$TEXMFVAR/fonts
TEXMF = {\$TEXMFMAIN,\$TEXMFLOCAL}
SYSTEXMF = \$TEXMFMAIN
TEXMFDBS = {\$TEXMFMAIN,\$TEXMFLOCAL,\$VARTEXFONTS}
WEB2C = \$TEXMF/web2c
TEXMFCNF = \$TEXMFROOT/web2c
TEXFONTMAPS = .:\$TEXMF/fonts/map/fontname//
TFMFONTS = .:{\$TEXMF/fonts,\$VARTEXFONTS}/tfm//
PKFONTS = .:{\$TEXMF/fonts,\$VARTEXFONTS}/pk/{\$MAKETEX_MODE,modeless}//
MFINPUTS = .:\$TEXMF/metafont//:{\$TEXMF/fonts,\$VARTEXFONTS}/source//
MFBASES = .:\$TEXMF/web2c
MFPOOL = .:\$TEXMF/web2c
TEXCONFIG = \$TEXMF/dvips//
T1FONTS = .:\$TEXMF/fonts/type1//
ENCFONTS = .:\$TEXMF/fonts/enc//
MKTEXTEX = 0
MKTEXPK = 0
MKTEXMF = 0
MKTEXTFM = 0
CNF
for c in glyfopk glyfotfm glyfotex glyfomf glyfolsr glyfoupd glyfodir glyformd glyfonam; do
  ln -sf "$glyfo" "$root/bin/$c"
done
cp -r "$top/tests/fixtures/texmf/." "$root/texmf-dist/"
(cd "$root/tmp" && TEXMFCNF="$root/web2c" "$tools/mf" -ini -jobname=mf \
   "$top/tests/fixtures/texmf/metafont/base/glyfobase.mf" >/dev/null 2>&1 &&
   mv mf.base "$root/texmf-dist/web2c/" && rm -f mf.log)
echo "Generated fonts." >"$root/texmf-var/fonts/README"
echo "Local additions." >"$root/texmf-local/README"
cat >"$root/env.sh" <<ENV
export TEXMFCNF=$root/web2c PATH=$root/bin:$tools:/usr/bin:/bin TMPDIR=$root/tmp HOME=$root/home LC_ALL=C
ENV
# shellcheck disable=SC1091
. "$root/env.sh"
cd "$root/home" && glyfolsr >/dev/null

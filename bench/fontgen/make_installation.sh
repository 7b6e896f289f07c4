#!/bin/sh
# Lays out a texmf installation for the font-generation benchmark under
# DIR (default /tmp/glyfo-bench-fontgen): our test Metafont base and fonts,
# a texmf.cnf, and bin/ with the command names linked to a built glyfo.
# Usage: bench/fontgen/make_installation.sh GLYFO_BINARY [DIR]
set -eu
glyfo=$1
root=${2:-/tmp/glyfo-bench-fontgen}
top=$(cd "$(dirname "$0")/../.." && pwd)
tools="$top/third_party/bin"
rm -rf "$root"
mkdir -p "$root/texmf-dist/web2c" "$root/texmf-local" "$root/texmf-var/fonts" "$root/bin" \
  "$root/home" "$root/tmp" "$root/web2c"
cp -R "$top/tests/fixtures/texmf/." "$root/texmf-dist/"
echo "Local additions." > "$root/texmf-local/README"
echo "Generated fonts." > "$root/texmf-var/fonts/README"
cat > "$root/web2c/texmf.cnf" <<CNF
TEXMFROOT = $root
TEXMFMAIN = \$TEXMFROOT/texmf-dist
TEXMFLOCAL = \$TEXMFROOT/texmf-local
TEXMFVAR = \$TEXMFROOT/texmf-var
VARTEXFONTS = \$TEXMFVAR/fonts
TEXMF = {\$TEXMFMAIN,\$TEXMFLOCAL}
SYSTEXMF = \$TEXMFMAIN
TEXMFDBS = {\$TEXMFMAIN,\$TEXMFLOCAL,\$VARTEXFONTS}
TEXFONTMAPS = .:\$TEXMF/fonts/map/fontname//
TFMFONTS = .:{\$TEXMF/fonts,\$VARTEXFONTS}/tfm//
PKFONTS = .:{\$TEXMF/fonts,\$VARTEXFONTS}/pk/{\$MAKETEX_MODE,modeless}//
MFINPUTS = .:\$TEXMF/metafont//:{\$TEXMF/fonts,\$VARTEXFONTS}/source//
MFBASES = .:\$TEXMF/web2c
TEXCONFIG = \$TEXMF/dvips//
T1FONTS = .:\$TEXMF/fonts/type1//
AFMFONTS = .:\$TEXMF/fonts/afm//
ENCFONTS = .:\$TEXMF/fonts/enc//
CNF
(cd "$root/texmf-dist/web2c" &&
  TEXMFCNF="$root/web2c" "$tools/mf" -ini -jobname=mf \
    "$root/texmf-dist/metafont/base/glyfobase.mf" </dev/null >/dev/null)
for cmd in glyfopk glyfotfm glyfotex glyfomf glyfolsr glyfoupd glyfodir glyformd glyfonam; do
  ln -s "$glyfo" "$root/bin/$cmd"
done
TEXMFCNF="$root/web2c" PATH="$root/bin:$tools:/usr/bin:/bin" TMPDIR="$root/tmp" \
  glyfolsr "$root/texmf-dist" "$root/texmf-local" "$root/texmf-var/fonts" >/dev/null
echo "$root"

# Shell functions that lay out a hermetic texmf installation for the
# benchmarks and stress runs (the same layout as the tests' installation):
#   ROOT/texmf-dist      TEXMFMAIN, a system tree
#   ROOT/texmf-local     TEXMFLOCAL
#   ROOT/texmf-var/fonts VARTEXFONTS
#   ROOT/web2c/texmf.cnf reached through TEXMFCNF
#   ROOT/bin             the nine command names, linked to a built glyfo
#   ROOT/home, ROOT/tmp  start directory and TMPDIR of the commands
# Source it, then call new_installation ROOT GLYFO_BINARY and, for font
# generation, add_metafont ROOT.

bench_top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
bench_tools="$bench_top/third_party/bin"

new_installation() {
  local root=$1 glyfo=$2 cmd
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
PKFONTS = .:{\$TEXMF/fonts,\$VARTEXFONTS}/pk//
MFINPUTS = .:\$TEXMF/metafont//:{\$TEXMF/fonts,\$VARTEXFONTS}/source//
MFBASES = .:\$TEXMF/web2c
MFPOOL = .:\$TEXMF/web2c
TEXCONFIG = \$TEXMF/dvips//
T1FONTS = .:\$TEXMF/fonts/type1//
AFMFONTS = .:\$TEXMF/fonts/afm//
ENCFONTS = .:\$TEXMF/fonts/enc//
CNF
  for cmd in glyfopk glyfotfm glyfotex glyfomf glyfolsr glyfoupd glyfodir glyformd glyfonam; do
    ln -sf "$glyfo" "$root/bin/$cmd"
  done
  # kpathsea warns about a database that lists no file.
  echo "Local additions." >"$root/texmf-local/README"
  echo "Generated fonts." >"$root/texmf-var/fonts/README"
}

# The test Metafont macros, fonts and maps, and the base mf loads by default.
add_metafont() {
  local root=$1
  cp -R "$bench_top/tests/fixtures/texmf/." "$root/texmf-dist/"
  (cd "$root/tmp" && TEXMFCNF="$root/web2c" "$bench_tools/mf" -ini -jobname=mf \
    "$bench_top/tests/fixtures/texmf/metafont/base/glyfobase.mf" </dev/null >/dev/null 2>&1 &&
    mv mf.base "$root/texmf-dist/web2c/" && rm -f mf.log)
}

# The environment the commands run with.
installation_env() {
  local root=$1
  echo "export TEXMFCNF=$root/web2c PATH=$root/bin:$bench_tools:/usr/bin:/bin" \
    "TMPDIR=$root/tmp HOME=$root/home LC_ALL=C"
}

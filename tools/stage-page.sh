#!/usr/bin/env bash
# Stages the complete page folder: web/ plus the packaged chart library and the built fonts.
# usage: tools/stage-page.sh [OUT_DIR [FONTS_CACHE]]   (default build/page, build/fonts-cache)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/build/page}
fonts_cache=${2:-$(dirname "$out")/fonts-cache}
mkdir -p "$(dirname "$out")"

# several builds or test runs may stage at once
exec 9>"$(dirname "$out")/.stage.lock"
flock 9

[ -f "$root/node_modules/chart.js/dist/chart.umd.js" ] || { echo "stage-page: node_modules missing, run 'npm ci'" >&2; exit 1; }

rm -rf "$out.tmp"
mkdir -p "$out.tmp"
# copy web/ without dotfiles (.gitkeep)
cp -a "$root/web/." "$out.tmp/"
find "$out.tmp" -name '.*' -type f -delete
mkdir -p "$out.tmp/js/libs" "$out.tmp/fonts"
cp "$root/node_modules/chart.js/dist/chart.umd.js" "$out.tmp/js/libs/chart.umd.js"

# The fonts are kept under a key of everything they are made from: the script, the
# packaged source fonts and the fontTools version. A new font package makes new fonts.
inter_src="$root/node_modules/inter-ui/variable/InterVariable.woff2"
caveat_src="$root/node_modules/@fontsource-variable/caveat/files/caveat-latin-wght-normal.woff2"
key=$( { sha256sum "$root/tools/make-fonts.py" "$inter_src" "$caveat_src" | cut -d' ' -f1
         /usr/bin/python3 -c 'import fontTools; print(fontTools.version)'; } | sha256sum | cut -c1-16)
fonts="$fonts_cache/$key"
if [ ! -d "$fonts" ]; then
  mkdir -p "$fonts_cache"
  rm -rf "$fonts.tmp.$$"
  /usr/bin/python3 "$root/tools/make-fonts.py" "$root/node_modules" "$fonts.tmp.$$"
  # another build may have made the same fonts meanwhile
  mv -T "$fonts.tmp.$$" "$fonts" 2>/dev/null || rm -rf "$fonts.tmp.$$"
fi
cp "$fonts"/*.ttf "$out.tmp/fonts/"

rm -rf "$out"
mv "$out.tmp" "$out"

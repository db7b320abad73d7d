#!/usr/bin/env bash
# Stages the complete page folder: web/ plus the packaged chart library and the built fonts.
# usage: tools/stage-page.sh [OUT_DIR]   (default build/page)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/build/page}
fonts_cache=$(dirname "$out")/fonts-cache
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

if [ -f "$root/tools/make-fonts.py" ]; then
  stamp="$fonts_cache/.stamp"
  if [ ! -f "$stamp" ] || [ "$root/tools/make-fonts.py" -nt "$stamp" ]; then
    mkdir -p "$fonts_cache"
    /usr/bin/python3 "$root/tools/make-fonts.py" "$root/node_modules" "$fonts_cache"
    touch "$stamp"
  fi
  cp "$fonts_cache"/*.ttf "$out.tmp/fonts/"
fi

rm -rf "$out"
mv "$out.tmp" "$out"

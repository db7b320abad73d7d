#!/usr/bin/env bash
# Builds one commit twice, from scratch, in two folders at different paths, and compares
# the generated fonts, the asset table and the program byte for byte.
#   bash scripts/check-reproducible.sh [COMMIT]   (default HEAD; about twice a full build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
commit=$(git -C "$root" rev-parse "${1:-HEAD}")
work=$(mktemp -d /tmp/zaro-reproducible-XXXXXX)
trap 'rm -rf "$work"' EXIT

build() { # folder
  mkdir -p "$1"
  git -C "$root" archive "$commit" | tar -x -C "$1"
  (cd "$1" && npm ci --no-audit --no-fund --prefer-offline >/dev/null)
  cmake -S "$1" -B "$1/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$1/build" --target zaro-riroza -j"$(nproc)" >/dev/null
}

echo "building $commit twice in $work"
start=$(date +%s)
build "$work/first"
build "$work/second-copy"
echo "built in $(( $(date +%s) - start )) s"

status=0
for file in page/fonts/Inter-Regular.ttf page/fonts/Inter-Medium.ttf page/fonts/Inter-SemiBold.ttf \
            page/fonts/Inter-Bold.ttf page/fonts/Inter-ExtraBold.ttf page/fonts/Caveat-VariableFont_wght.ttf \
            generated/assets.bin asset-manifest.json zaro-riroza; do
  a="$work/first/build/$file" b="$work/second-copy/build/$file"
  if cmp -s "$a" "$b"; then
    echo "same       $file  $(sha256sum "$a" | cut -c1-16)"
  else
    echo "DIFFERENT  $file"
    status=1
  fi
done
if strings -a "$work/first/build/zaro-riroza" | grep -q "$work"; then
  echo "DIFFERENT  zaro-riroza names its build folder"
  status=1
fi
[ $status -eq 0 ] && echo "reproducible" || echo "not reproducible"
exit $status

#!/usr/bin/env bash
# Builds the test executable and the bare comparison window if needed and runs the
# start-up benchmark under Xvfb.
#   bash bench/startup.sh [RUNS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
[ -x "$root/build/zaro-riroza-test" ] || bash "$root/scripts/build.sh" -DZARO_BUILD_TESTS=ON
bare="$root/build/bench/bare-window"
if [ ! -x "$bare" ] || [ "$root/bench/bare-window.c" -nt "$bare" ]; then
  mkdir -p "$(dirname "$bare")"
  # shellcheck disable=SC2046
  cc -O2 -Wall -Wextra -o "$bare" "$root/bench/bare-window.c" $(pkg-config --cflags --libs gtk+-3.0 webkit2gtk-4.1)
fi
exec xvfb-run -a -s "-screen 0 1920x1080x24" node "$root/bench/startup.js" "$@"

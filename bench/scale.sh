#!/usr/bin/env bash
# Builds the test executable if needed and runs the scale benchmark of the real host under Xvfb.
#   bash bench/scale.sh [RUNS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
[ -x "$root/build/zaro-riroza-test" ] || bash "$root/scripts/build.sh" -DZARO_BUILD_TESTS=ON
exec xvfb-run -a -s "-screen 0 1920x1080x24" node "$root/bench/scale.bench.js" "$@"

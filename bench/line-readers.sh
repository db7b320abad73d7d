#!/usr/bin/env bash
# Prints the cost of reading one line of a large file through the fs group's line readers
# and the memory that open readers hold (bench/line_readers.cpp).
#   bash bench/line-readers.sh [MEGABYTES] [READERS]     (defaults: 100 and 30)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cmake --build "$root/build" --target line-readers-bench -j3 >/dev/null
"$root/build/bench/line-readers-bench" "$@"

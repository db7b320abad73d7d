#!/usr/bin/env bash
# Prints the cost of reading one line of a large file through the fs group's line readers
# and the memory that open readers hold, with the peak while they are asked for several at
# once (bench/line_readers.cpp).
#   bash bench/line-readers.sh [MEGABYTES] [READERS] [AT_ONCE]     (defaults: 100, 30 and 8)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cmake --build "$root/build" --target line-readers-bench -j3 >/dev/null
"$root/build/bench/line-readers-bench" "$@"

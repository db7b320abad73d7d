#!/usr/bin/env bash
# Configures and builds into build/ (executable build/zaro-riroza, page folder build/page/).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
cmake --build build -j"$(nproc)"

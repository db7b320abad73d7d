#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test layer:
# C++ units (CTest), page tests in Chromium, end-to-end runs of the real host under Xvfb.
# Ends with one line "N passed, N failed" and a non-zero status on any failure.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

"$root/scripts/setup.sh" --with-tests || { echo "setup failed"; echo "0 passed, 1 failed"; exit 1; }
"$root/scripts/build.sh" -DZARO_BUILD_TESTS=ON || { echo "build failed"; echo "0 passed, 1 failed"; exit 1; }

logs=$(mktemp -d)
passed=0
failed=0
status=0

count_node() { # log file -> adds its pass/fail counts
  local p f
  p=$(grep -E "^# pass [0-9]+" "$1" | tail -1 | awk '{print $3}')
  f=$(grep -E "^# fail [0-9]+" "$1" | tail -1 | awk '{print $3}')
  passed=$((passed + ${p:-0})); failed=$((failed + ${f:-0}))
}

run_ctest() { # build folder, log file
  (cd "$1" && ctest --output-on-failure -j"$(nproc)") 2>&1 | tee "$2"
  [ "${PIPESTATUS[0]}" -eq 0 ] || status=1
  local total nf
  total=$(grep -Eo 'tests failed out of [0-9]+' "$2" | tail -1 | awk '{print $5}')
  nf=$(grep -Eo '[0-9]+ tests failed out of' "$2" | tail -1 | awk '{print $1}')
  passed=$((passed + ${total:-0} - ${nf:-0})); failed=$((failed + ${nf:-0}))
}

echo "== C++ units"
run_ctest build "$logs/ctest.log"

# The same units unoptimised and linked with LTO: two types of one name fail the link.
echo "== C++ units, Debug build"
if cmake -S . -B build/debug -DCMAKE_BUILD_TYPE=Debug -DZARO_BUILD_TESTS=ON -DZARO_ODR_CHECK=ON \
     -DZARO_CACHE_DIR="$root/build" >/dev/null &&
   cmake --build build/debug --target zaro_unit_tests -j"$(nproc)" >"$logs/debug-build.log" 2>&1; then
  run_ctest build/debug "$logs/ctest-debug.log"
else
  tail -40 "$logs/debug-build.log"
  echo "Debug build of the unit tests failed"
  failed=$((failed + 1)); status=1
fi

echo "== Page tests (Chromium)"
mapfile -t page_tests < <(find tests/page -name '*.test.js' | sort)
if [ ${#page_tests[@]} -gt 0 ]; then
  node --test --test-reporter=tap --test-concurrency="$(nproc)" "${page_tests[@]}" 2>&1 | tee "$logs/page.log"
  [ "${PIPESTATUS[0]}" -eq 0 ] || status=1
  count_node "$logs/page.log"
fi

echo "== End-to-end (real host under Xvfb)"
mapfile -t e2e_tests < <(find tests/e2e -name '*.test.js' | sort)
if [ ${#e2e_tests[@]} -gt 0 ]; then
  xvfb-run -a -s "-screen 0 1920x1080x24" \
    node --test --test-reporter=tap --test-concurrency=1 "${e2e_tests[@]}" 2>&1 | tee "$logs/e2e.log"
  [ "${PIPESTATUS[0]}" -eq 0 ] || status=1
  count_node "$logs/e2e.log"
fi

[ "$failed" -eq 0 ] || status=1
echo
echo "$passed passed, $failed failed"
exit $status

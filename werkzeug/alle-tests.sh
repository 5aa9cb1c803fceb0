#!/usr/bin/env bash
# Sets up this machine and runs every test: the development service's own tests, the core natively
# (plain, with address and undefined-behaviour sanitizers, with the thread sanitizer) and the
# Windows layer under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

./werkzeug/einrichten.sh

echo "=== development service ==="
# Debian's interpreter: its pytest is the one einrichten.sh installs.
/usr/bin/python3 -m pytest -q -p no:cacheprovider werkzeug/dienst

jobs=$(nproc)
for preset in linux linux-asan linux-tsan windows; do
  echo "=== $preset ==="
  # Warnings are errors here: the build stays free of them.
  cmake --preset "$preset" -DTANDOREL_WARNUNG_ALS_FEHLER=ON
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset"
done

echo "=== benchmarks ==="
./build/linux/bench/kern_bench --benchmark_min_time=0.2
./werkzeug/wine-lauf.sh build/windows/wine build/windows/bench/win/kodierer_bench.exe 2>/dev/null
./werkzeug/mit-xvfb.sh ./werkzeug/wine-lauf.sh build/windows/wine build/windows/bench/win/start_bench.exe 2>/dev/null

#!/usr/bin/env bash
# Builds lanetimer with its tests and runs every test.
#   scripts/test.sh              ordinary build in build/
#   scripts/test.sh --sanitize   AddressSanitizer + UndefinedBehaviorSanitizer build in build-asan/
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh test

build_dir=build
flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
if [ "${1:-}" = --sanitize ]; then
    build_dir=build-asan
    flags=(-DCMAKE_BUILD_TYPE=Debug -DLANETIMER_SANITIZE=ON)
fi

cmake -S . -B "$build_dir" -G Ninja "${flags[@]}"
cmake --build "$build_dir" --parallel
ctest --test-dir "$build_dir" --output-on-failure --parallel 2
if [ "$build_dir" = build ]; then
    # The package must bring everything the program loads.
    scripts/check-package-deps.sh "$build_dir"
fi

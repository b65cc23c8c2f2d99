#!/usr/bin/env bash
# Builds lanetimer and starts it. Without a serial port it runs with the simulation buttons.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh build
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --parallel --target lanetimer
exec build/src/app/lanetimer "$@"

#!/usr/bin/env bash
# Installs what is missing, builds Zentor and starts it. Arguments are passed on to zentor
# (for example --home DIR or --headless). Without a display Zentor runs headless.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZENTOR_BUILD_TESTS=OFF -DZENTOR_BUILD_BENCH=OFF
cmake --build build --parallel "$(nproc)" --target zentor

exec build/apps/zentor/zentor "$@"

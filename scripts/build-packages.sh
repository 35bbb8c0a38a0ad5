#!/usr/bin/env bash
# Builds the Debian packages (zentor and zentor-tools) from a release build of the programs only,
# in build-release/; the packages land in build-release/packages. ccache makes a rebuild quick.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DZENTOR_SANITIZE=OFF \
  -DZENTOR_BUILD_TESTS=OFF -DZENTOR_BUILD_BENCH=OFF >/dev/null
cmake --build build-release --parallel "$(nproc)" \
  --target zentor ranvue zentor-hostsim zentor-rdssim zentor-demoseed zentor-man-pages
rm -rf build-release/packages
(cd build-release && cpack -G DEB -B packages >/dev/null)
rm -rf build-release/packages/_CPack_Packages
ls build-release/packages/*.deb

#!/usr/bin/env bash
# Installs what is missing, builds the Debian packages, builds everything with AddressSanitizer
# and UndefinedBehaviorSanitizer, and runs the whole test suite (the package check included).
# Exits non-zero when a test fails.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

# The Debian packages come from a release build of the programs alone (about 15 s with a warm
# ccache, 3 to 4 minutes without); the suite checks them.
scripts/build-packages.sh

cmake -S . -B build-tests -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZENTOR_SANITIZE=ON -DZENTOR_BUILD_TESTS=ON \
  -DZENTOR_PACKAGE_DIR="$PWD/build-release/packages"
cmake --build build-tests --parallel "$(nproc)"

# Every fuzz target for 15 s from its seeds, built with clang in build-fuzz/ (about 4 minutes in
# all with a warm ccache).
scripts/fuzz.sh --all 15

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
cd build-tests
ctest --output-on-failure --parallel "$(nproc)" --timeout 300

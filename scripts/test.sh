#!/usr/bin/env bash
# Builds Trellion and runs the whole test suite twice: a normal build, then one under
# AddressSanitizer and UndefinedBehaviorSanitizer. The normal build is also packaged, installed
# and purged again; last, the readers and the command line are fuzzed for 50 seconds each.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-packages.sh

jobs=$(nproc)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"
# The Debian package from this build: built, checked, installed, run and purged.
scripts/package-test.sh build
# The 32-bit kernels once more inside an emulated machine, which runs them even where this host
# cannot.
scripts/emulated-kernel-test.sh build

cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTRELLION_SANITIZE=ON \
  -DTRELLION_BENCHMARKS=OFF
cmake --build build-sanitize -j "$jobs"
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-sanitize --output-on-failure -j "$jobs"

scripts/fuzz.sh

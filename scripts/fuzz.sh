#!/usr/bin/env bash
# Builds the fuzz targets (fuzz/) with clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs each for a bounded time: first on its seed corpus in
# fuzz/corpus/, then on what it makes of it. Fails on any crash, sanitizer report, leak, input
# that takes more than a second, or more than 512 MiB. Leaks inside the font library, which Qt
# draws text with, are let pass (fuzz/lsan_suppressions.txt).
#
# A failing target leaves the input that made it fail in build-fuzz/findings/TARGET/; add that
# input to fuzz/corpus/TARGET/ as a regression case, and test its fix like any fault.
#
# Usage: scripts/fuzz.sh [SECONDS per target, default 50]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-packages.sh

seconds=${1:-50}
build=build-fuzz
targets=(csv_reader json_reader command_line compare)

CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTRELLION_FUZZ=ON -DTRELLION_SANITIZE=ON -DTRELLION_BENCHMARKS=OFF >/dev/null
cmake --build "$build" --target fuzz_targets -j "$(nproc)"

failed=()
for target in "${targets[@]}"; do
  # What the fuzzer adds goes to a working corpus in the build folder; the seeds stay as they are.
  work="$build/corpus/$target"
  findings="$build/findings/$target"
  log="$build/fuzz-$target.log"
  mkdir -p "$work" "$findings"
  echo "Fuzzing $target for $seconds s"
  # A small quarantine keeps freed memory from counting against the 512 MiB as if in use.
  if ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:quarantine_size_mb=32 \
    UBSAN_OPTIONS=print_stacktrace=1 LSAN_OPTIONS=suppressions="$PWD/fuzz/lsan_suppressions.txt" \
    "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=1 -rss_limit_mb=512 \
    -malloc_limit_mb=512 -dict=fuzz/trellion.dict -artifact_prefix="$findings/" \
    -print_final_stats=1 "$work" "fuzz/corpus/$target" >"$log" 2>&1; then
    # The last status line: executions, coverage (cov: edges, ft: features) and speed.
    grep -E '^#[0-9]+' "$log" | tail -n 1
  else
    tail -n 60 "$log"
    echo "fuzz_$target failed; the input is in $findings/ (whole log: $log)" >&2
    failed+=("$target")
  fi
done
if [[ ${#failed[@]} -gt 0 ]]; then
  echo "Fuzzing found faults in: ${failed[*]}" >&2
  exit 1
fi

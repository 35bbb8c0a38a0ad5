#!/usr/bin/env bash
# Builds the fuzz targets with clang in build-fuzz/ and runs them.
#
#   scripts/fuzz.sh TARGET SECONDS   one target for SECONDS (e.g. fuzz_ini 600)
#   scripts/fuzz.sh --all SECONDS    every target in turn, SECONDS each (the test command uses 15)
#   scripts/fuzz.sh --list           the target names
#
# A run starts from the seeds in fuzz/corpus/TARGET/ and the inputs earlier runs kept. New
# inputs that reach new code go to build-fuzz/corpus/TARGET/, never into the seed folder: copy
# one into fuzz/corpus/TARGET/ by hand when it is worth keeping (a crash's input always is, as a
# regression seed named regression-<what>). A crash, a broken invariant, a time-out (10 s for one
# input) or more than 2 GB of memory stops the run, leaves the input in
# build-fuzz/artifacts/TARGET/ and makes the script exit non-zero. The last line of each run
# gives its executions per second.
set -euo pipefail
cd "$(dirname "$0")/.."

TARGETS=(fuzz_packet_framer fuzz_host_messages fuzz_inventory fuzz_dirinfo fuzz_music_import
  fuzz_asrun_reader fuzz_ini fuzz_ftp_replies fuzz_rds_replies)

usage() {
  sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'
  exit 2
}

[[ $# -ge 1 ]] || usage
case "$1" in
--list)
  printf '%s\n' "${TARGETS[@]}"
  exit 0
  ;;
--all)
  [[ $# -eq 2 ]] || usage
  run=("${TARGETS[@]}")
  ;;
*)
  [[ $# -eq 2 ]] || usage
  [[ " ${TARGETS[*]} " == *" $1 "* ]] || { echo "Unknown fuzz target: $1 (see --list)" >&2; exit 2; }
  run=("$1")
  ;;
esac
seconds="$2"
[[ "$seconds" =~ ^[0-9]+$ && "$seconds" -gt 0 ]] || { echo "SECONDS must be a whole number above 0" >&2; exit 2; }

if [[ ! -f build-fuzz/build.ninja ]]; then
  cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ -DZENTOR_FUZZ=ON \
    -DZENTOR_BUILD_TESTS=OFF -DZENTOR_BUILD_BENCH=OFF >/dev/null
fi
if ! cmake --build build-fuzz --target "${run[@]}" >build-fuzz/build.log 2>&1; then
  tail -n 60 build-fuzz/build.log
  exit 1
fi

export QT_QPA_PLATFORM=offscreen
# Leaks are looked for at the end of a run; one input's worth of memory kept by a cache is not
# a leak of the parser.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

failed=0
for target in "${run[@]}"; do
  kept="build-fuzz/corpus/$target"
  artifacts="build-fuzz/artifacts/$target"
  mkdir -p "$kept" "$artifacts"
  log="build-fuzz/$target.log"
  if nice -n 19 "build-fuzz/fuzz/$target" "$kept" "fuzz/corpus/$target" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=2048 -malloc_limit_mb=512 -max_len=8192 -print_final_stats=1 -artifact_prefix="$artifacts/" \
    >"$log" 2>&1; then
    result="ok"
  else
    result="FAILED (see $log and $artifacts/)"
    failed=1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
  echo "$target: ${seconds} s, ${runs:-?} runs, ${rate:-?} exec/s, $(find "$kept" -type f | wc -l) inputs kept: $result"
  [[ "$result" == ok ]] || tail -n 40 "$log"
done
exit "$failed"

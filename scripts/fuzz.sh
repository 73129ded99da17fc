#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (build-fuzz) and runs each one for a
# bounded time from its seed corpus in tests/fuzz/corpus/<name>/. Inputs the
# fuzzer finds interesting go to build-fuzz/corpus/<name>/ (the seeds in the
# repository stay as they are); a crashing input is kept as
# build-fuzz/artifacts/<name>/crash-* and the script fails.
# Usage: scripts/fuzz.sh [seconds per target (30)] [target names...]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
dir="${FUZZ_BUILD_DIR:-$here/build-fuzz}"
seconds="${1:-30}"
shift || true

CC=clang CXX=clang++ "$here/scripts/build.sh" "$dir" \
  -DORBITKEEPER_FUZZ=ON -DORBITKEEPER_BENCHMARKS=OFF -- fuzz_targets

if [ $# -gt 0 ]; then
  names=("$@")
else
  names=()
  for seeds in "$here"/tests/fuzz/corpus/*/; do names+=("$(basename "$seeds")"); done
fi

failed=()
for name in "${names[@]}"; do
  corpus="$dir/corpus/$name"
  artifacts="$dir/artifacts/$name"
  mkdir -p "$corpus" "$artifacts"
  echo "fuzz $name: ${seconds} s"
  # -runs bounds a target that runs faster than expected; -timeout and
  # -rss_limit_mb turn a hang or a runaway allocation into a finding.
  if ! ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
      "$dir/tests/fuzz/fuzz_$name" -max_total_time="$seconds" -runs=5000000 -timeout=10 \
      -rss_limit_mb=2048 -max_len=8192 -print_final_stats=1 \
      -artifact_prefix="$artifacts/" "$corpus" "$here/tests/fuzz/corpus/$name" \
      >"$dir/fuzz-$name.log" 2>&1; then
    tail -n 60 "$dir/fuzz-$name.log"
    failed+=("$name")
  fi
  grep -E '^stat::number_of_executed_units|^Done ' "$dir/fuzz-$name.log" | tr '\n' ' ' || true
  echo
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzzing found failures in: ${failed[*]} (inputs in $dir/artifacts/)"
  exit 1
fi

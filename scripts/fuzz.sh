#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (build-fuzz) and runs each one for a
# bounded time from its seed corpus in tests/fuzz/corpus/<name>/. Inputs the
# fuzzer finds interesting go to <build>/corpus/<name>/ (the seeds in the
# repository stay as they are); a crashing input is kept as
# <build>/artifacts/<name>/crash-* and the script fails.
# Usage: scripts/fuzz.sh [--built] [seconds per target (30)] [target names...]
#   --built      run the targets the build tree already holds, without building
# FUZZ_BUILD_DIR names the build tree (build-fuzz). As many targets run at once
# as there are cores (FUZZ_JOBS): each is one process on one core, and each
# still runs for its whole time.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
dir="${FUZZ_BUILD_DIR:-$here/build-fuzz}"
jobs="${FUZZ_JOBS:-$(nproc)}"
build=1
if [ "${1:-}" = "--built" ]; then
  build=0
  shift
fi
seconds="${1:-30}"
shift || true

if [ "$build" = 1 ]; then
  CC=clang CXX=clang++ "$here/scripts/build.sh" "$dir" \
    -DORBITKEEPER_FUZZ=ON -DORBITKEEPER_BENCHMARKS=OFF -- fuzz_targets
fi

if [ $# -gt 0 ]; then
  names=("$@")
else
  names=()
  for seeds in "$here"/tests/fuzz/corpus/*/; do names+=("$(basename "$seeds")"); done
fi

# Runs one target; its outcome is the file <build>/fuzz-<name>.status.
run_target() {
  local name="$1" corpus="$dir/corpus/$1" artifacts="$dir/artifacts/$1"
  mkdir -p "$corpus" "$artifacts"
  # -runs bounds a target that runs faster than expected; -timeout and
  # -rss_limit_mb turn a hang or a runaway allocation into a finding.
  if ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
      "$dir/tests/fuzz/fuzz_$name" -max_total_time="$seconds" -runs=5000000 -timeout=10 \
      -rss_limit_mb=2048 -max_len=8192 -print_final_stats=1 \
      -artifact_prefix="$artifacts/" "$corpus" "$here/tests/fuzz/corpus/$name" \
      >"$dir/fuzz-$name.log" 2>&1; then
    echo ok >"$dir/fuzz-$name.status"
  else
    echo failed >"$dir/fuzz-$name.status"
  fi
}

echo "fuzz: ${#names[@]} targets, ${seconds} s each, $jobs at a time"
running=0
for name in "${names[@]}"; do
  rm -f "$dir/fuzz-$name.status"
  if [ "$running" -ge "$jobs" ]; then
    wait -n
    running=$((running - 1))
  fi
  run_target "$name" &
  running=$((running + 1))
done
wait

failed=()
for name in "${names[@]}"; do
  if [ "$(cat "$dir/fuzz-$name.status" 2>/dev/null)" != ok ]; then
    tail -n 60 "$dir/fuzz-$name.log"
    failed+=("$name")
  fi
  echo "fuzz $name: $(grep -E '^stat::number_of_executed_units|^Done ' "$dir/fuzz-$name.log" | tr '\n' ' ')"
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzzing found failures in: ${failed[*]} (inputs in $dir/artifacts/)"
  exit 1
fi

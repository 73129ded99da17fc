#!/usr/bin/env bash
# Prints what each OCR language set costs on this machine: time per
# recognition of a dense full-HD screen, and peak memory. One process per set,
# so each memory figure is that set's alone.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bench="${1:-$here/build/tests/bench/ocr_languages_bench}"
for set in eng deu+eng rus+eng spa+eng deu+rus+spa+eng; do
  "$bench" "$set"
done

#!/usr/bin/env bash
# Runs every benchmark and prints its figures. Benchmarks judge nothing: they print times and sizes.
# Node benchmarks are bench/*.bench.js; native ones are the build's bench_* executables.
# Usage: bash bench/run.sh [name-filter]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
filter=${1:-}
"$root/tools/build.sh" >/dev/null
shopt -s nullglob
for b in "$root"/bench/*.bench.js; do
  [[ -n "$filter" && "$b" != *"$filter"* ]] && continue
  echo "== $(basename "$b")"
  (cd "$root" && node "$b")
done
for b in "$root"/build/bench/bench_*; do
  [[ -x "$b" ]] || continue
  [[ -n "$filter" && "$b" != *"$filter"* ]] && continue
  echo "== $(basename "$b")"
  # Benchmarks that host the editor page need a display; as root, Chromium's sandbox cannot start.
  QTWEBENGINE_DISABLE_SANDBOX=1 xvfb-run -a "$b"
done

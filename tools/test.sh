#!/usr/bin/env bash
# Installs what is missing, builds Orvel and runs every test suite (native, node and browser) under CTest.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/tools/build.sh"
cd "$root/build"
ctest --output-on-failure --parallel "$(nproc)" "$@"

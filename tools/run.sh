#!/usr/bin/env bash
# Installs what is missing, builds Orvel and starts it; arguments go to Orvel ("--new", "--welcome", a path).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/tools/build.sh"
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "Orvel is a desktop program and there is no display here (DISPLAY is not set)." >&2
  echo "Start it on a virtual display instead:  xvfb-run -a bash tools/run.sh $*" >&2
  exit 1
fi
if [[ $(id -u) -eq 0 && -z "${QTWEBENGINE_DISABLE_SANDBOX:-}" ]]; then
  # Chromium cannot sandbox its processes for root.
  echo "Running as root: Orvel's editor runs without Chromium's sandbox." >&2
  export QTWEBENGINE_DISABLE_SANDBOX=1
fi
exec "$root/build/orvel" "$@"

#!/usr/bin/env bash
# Sets up, builds and starts Quillon on a fresh copy of the demo register in run/.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QUILLON_BUILD_DIR:-$root/build}"

bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh"

# The program keeps its tables beside its executable, so the demo gets its own folder.
run="$root/run"
mkdir -p "$run"
cp "$build/bin/quillon" "$run/"
cp "$root"/data/demo/*.xml "$run/"
rm -f "$run/UserDefault.ini"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "run: no display found; starting under xvfb-run (nothing will be visible)" >&2
  exec xvfb-run -a "$run/quillon"
fi
exec "$run/quillon"

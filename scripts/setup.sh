#!/usr/bin/env bash
# Installs every Debian package that building, testing and benchmarking Quillon needs.
# Safe to run again: apt-get skips what is already installed.
#   bash scripts/setup.sh          the build, the tests and the benchmarks
#   bash scripts/setup.sh fuzz     also clang and its libFuzzer runtime, for scripts/fuzz.sh
set -euo pipefail

# libqt6opengl6-dev: Qt Charts' CMake package needs Qt6OpenGL's, which qt6-charts-dev does not pull in.
# poppler-utils: the report tests read the written PDFs back (pdftotext, pdfinfo, pdffonts).
# libpq-dev: the program's PostgreSQL client; postgresql: the server that the database tests and
# bench_database start for themselves (initdb and pg_ctl, in /usr/lib/postgresql/15/bin).
packages=(
  cmake g++ make pkg-config
  qt6-base-dev qt6-charts-dev libqt6opengl6-dev qt6-translations-l10n
  libpugixml-dev libsodium-dev libxlsxwriter-dev libminizip-dev zlib1g-dev
  libzip-dev libfreexl-dev
  libicu-dev
  libpq-dev postgresql
  poppler-utils
  libbenchmark-dev
  xvfb xauth xdotool fonts-wqy-microhei
  desktop-file-utils debootstrap
)
if [ "${1:-}" = fuzz ]; then
  packages+=(clang libclang-rt-14-dev)
fi

missing=()
for pkg in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$pkg")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: every package is already installed"
  exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
  as_root=()
else
  as_root=(sudo)
fi

export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -q
"${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"

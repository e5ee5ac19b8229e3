#!/usr/bin/env bash
# Builds the table reader's fuzz target with clang and runs it for a bounded time.
#
#   bash scripts/fuzz.sh [SECONDS]      (default 60)
#
# The corpus is a fresh temporary copy of the recorded table files beside the checkout, the
# project's test files (tests/data) and the shipped tables. Fails when the target finds an input
# that crashes it (or runs out of time or memory on one); that input is kept under
# $build/artifacts/ and named in the output. Installs nothing: without clang and its libFuzzer
# runtime it says so and exits 0. The other packages of the build (scripts/setup.sh) must be
# there, since the project is configured whole.
#
# QUILLON_FUZZ_BUILD_DIR: the build folder (default build-fuzz); QUILLON_FUZZ_JOBS: parallel
# workers (default: the number of processors).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-60}"
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -eq 0 ]; then
  echo "fuzz: the time to run must be a whole number of seconds, not '$seconds'" >&2
  exit 2
fi
build="${QUILLON_FUZZ_BUILD_DIR:-$root/build-fuzz}"
jobs="${QUILLON_FUZZ_JOBS:-$(nproc)}"

if ! command -v clang >/dev/null 2>&1 || ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz: clang is not installed (Debian packages clang and libclang-rt-14-dev); nothing was fuzzed"
  exit 0
fi
probe="$(mktemp -d)"
trap 'rm -rf "$probe"' EXIT
echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' >"$probe/probe.cpp"
if ! clang++ -fsanitize=fuzzer,address,undefined "$probe/probe.cpp" -o "$probe/probe" >/dev/null 2>&1; then
  echo "fuzz: clang cannot link a libFuzzer target here (Debian package libclang-rt-14-dev); nothing was fuzzed"
  exit 0
fi

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUILLON_BUILD_FUZZ=ON -DQUILLON_BUILD_TESTS=OFF -DQUILLON_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target fuzz_reader -j"$(nproc)"

corpus="$probe/corpus"
mkdir -p "$corpus" "$build/artifacts"
fixtures="$root/../shared/fixtures/ado"
if [ -d "$fixtures" ]; then
  cp "$fixtures"/*.xml "$corpus"/
else
  echo "fuzz: the recorded table files are not beside the checkout ($fixtures); fuzzing from the project's own files"
fi
find "$root/tests/data" -type f -exec cp --backup=numbered -t "$corpus" {} +
find "$root/data" -type f -name '*.xml' -exec cp --backup=numbered -t "$corpus" {} +
echo "fuzz: ${seconds}s with $jobs workers over $(find "$corpus" -type f | wc -l) seed files"

# Every seed once, in one process first: the workers below leave out seeds that fail, so a
# regression input that breaks the target again would otherwise go unnoticed.
status=0
(cd "$build" && ./fuzz/fuzz_reader "$corpus" -runs=0 -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$build/artifacts/") || status=$?
if [ "$status" -eq 0 ]; then
  (cd "$build" && ./fuzz/fuzz_reader "$corpus" -dict="$root/fuzz/ado.dict" -max_len=20000 -timeout=10 \
    -rss_limit_mb=2048 -max_total_time="$seconds" -fork="$jobs" -artifact_prefix="$build/artifacts/" \
    -print_final_stats=1) || status=$?
fi
if [ "$status" -ne 0 ]; then
  echo "fuzz: the target failed (exit status $status); the input that broke it:" >&2
  ls -t "$build"/artifacts/ 2>/dev/null | head -n 5 | sed "s|^|  $build/artifacts/|" >&2
  echo "fuzz: replay it with $build/fuzz/fuzz_reader <file>; keep it under tests/data/fuzz-regressions/ once fixed" >&2
  exit 1
fi
echo "fuzz: no failure in ${seconds}s"

#!/bin/sh
# The benchmarks over an earlier engine and window and over this build, side by side in one run:
# the earlier commit is unpacked and built in a temporary folder with this benchmark's sources,
# and this build's benchmark runs it for the "before" figures. By default the field cases of
# ping_cases_bench; with --window the window's cases of ping_window_bench (duplicates, CPU).
#
# bench/ping/before_after.sh REV [--window] [case ...]    (run as root, after building the normal preset)
set -eu
[ $# -ge 1 ] || { echo "usage: $0 REV [--window] [case ...]" >&2; exit 2; }
rev=$1
shift
bench=ping_cases_bench
if [ "${1:-}" = --window ]; then
  bench=ping_window_bench
  shift
fi
src=$(git -C "$(dirname "$0")" rev-parse --show-toplevel)
tmp=$(mktemp -d /tmp/ping-before-XXXXXX)
trap 'rm -rf "$tmp"' EXIT
git -C "$src" archive "$rev" | tar -x -C "$tmp"
cp "$src/bench/ping/ping_cases_bench.cpp" "$src/bench/ping/ping_window_bench.cpp" "$src/bench/ping/ping_bench_support.h" \
  "$src/bench/ping/CMakeLists.txt" "$tmp/bench/ping/"
cp "$src/tests/apps/ping/ping_test_engine.h" "$tmp/tests/apps/ping/"
launcher=
command -v ccache >/dev/null && launcher=-DCMAKE_CXX_COMPILER_LAUNCHER=ccache
cmake -S "$tmp" -B "$tmp/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=gcc \
  -DCMAKE_CXX_COMPILER=g++ $launcher >/dev/null
cmake --build "$tmp/build" -j 4 --target "$bench" >/dev/null
"$src/build/normal/bin/$bench" --before "$tmp/build/bin/$bench" "$@"

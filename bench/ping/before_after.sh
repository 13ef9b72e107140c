#!/bin/sh
# The field cases of ping_cases_bench over an earlier engine and over this one, side by side in
# one run: the earlier commit is unpacked and built in a temporary folder with this benchmark's
# sources, and this build's benchmark runs it for the "before" figures.
#
# bench/ping/before_after.sh REV [case ...]    (run as root, after building the normal preset)
set -eu
[ $# -ge 1 ] || { echo "usage: $0 REV [case ...]" >&2; exit 2; }
rev=$1
shift
src=$(git -C "$(dirname "$0")" rev-parse --show-toplevel)
tmp=$(mktemp -d /tmp/ping-before-XXXXXX)
trap 'rm -rf "$tmp"' EXIT
git -C "$src" archive "$rev" | tar -x -C "$tmp"
cp "$src/bench/ping/ping_cases_bench.cpp" "$src/bench/ping/ping_bench_support.h" "$src/bench/ping/CMakeLists.txt" \
  "$tmp/bench/ping/"
cp "$src/tests/apps/ping/ping_test_engine.h" "$tmp/tests/apps/ping/"
cmake -S "$tmp" -B "$tmp/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=gcc \
  -DCMAKE_CXX_COMPILER=g++ >/dev/null
cmake --build "$tmp/build" -j 4 --target ping_cases_bench >/dev/null
"$src/build/normal/bin/ping_cases_bench" --before "$tmp/build/bin/ping_cases_bench" "$@"

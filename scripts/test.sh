#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test: the full build, the
# logic under AddressSanitizer and UndefinedBehaviorSanitizer, and a bounded
# fuzzing run of the backup container reader.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash scripts/install-deps.sh
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)

echo "== Layout (clang-format)"
# Every C++ file as .clang-format lays it out; the build below does not start otherwise.
find src tests bench \( -name '*.cpp' -o -name '*.h' \) -print0 | xargs -0 clang-format --dry-run --Werror

echo "== Build and test (warnings are errors)"
# Full debug information doubles the compile time of the Qt-heavy files and no run here
# reads it; the sanitizer build below keeps line tables for its reports.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DDORUDI_WERROR=ON
cmake --build build -j "$jobs"
(cd build && ctest --output-on-failure -j "$jobs")

echo "== Logic tests under AddressSanitizer and UndefinedBehaviorSanitizer"
# -O1: the sanitizers' instrumentation at -O2 makes some files compile five times slower.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
  -DDORUDI_SANITIZE=ON -DDORUDI_BUILD_UI=OFF -DDORUDI_WERROR=ON
cmake --build build-asan -j "$jobs"
(cd build-asan && ctest --output-on-failure -j "$jobs")

echo "== Fuzzing the container reader (${DORUDI_FUZZ_SECONDS:-60} s)"
mkdir -p build-fuzz/corpus
clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I src src/safety/Huffman.cpp tests/fuzz/fuzz_container_decode.cpp -o build-fuzz/fuzz_container_decode
# Seeds: valid containers of a few kinds, written by the program itself.
seeds=build-fuzz/seeds
mkdir -p "$seeds"
printf 'abc' > "$seeds/abc"; printf 'abracadabra' > "$seeds/abracadabra"; printf 'aaa' > "$seeds/aaa"
: > "$seeds/empty"
head -c 3000 /dev/urandom > "$seeds/random"
head -c 4000 "$root/src/safety/Huffman.cpp" > "$seeds/text"
for f in "$seeds"/*; do
  ./build/src/dorudi he3 encode "$f" "build-fuzz/corpus/$(basename "$f").tvn" > /dev/null
done
./build-fuzz/fuzz_container_decode -max_total_time="${DORUDI_FUZZ_SECONDS:-60}" -rss_limit_mb=2048 \
  -max_len=8192 build-fuzz/corpus 2>&1 | tail -n 5
echo "fuzz: no crash"

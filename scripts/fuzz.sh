#!/usr/bin/env bash
# Builds the converter's libFuzzer target with clang, AddressSanitizer and UBSan in build-fuzz/,
# then fuzzes it, seeded with the WML corpus and the demo site. Usage: scripts/fuzz.sh [SECONDS]
# (default 600); inputs up to 1 MiB, each allowed 5 seconds. Findings land in
# build-fuzz/findings/; the growing corpus in build-fuzz/corpus/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
seconds=${1:-600}
sanitizers="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S . -B build-fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLANYOU_BUILD_FUZZ=ON -DLANYOU_BUILD_TESTS=OFF -DLANYOU_BUILD_BENCH=OFF \
  -DCMAKE_C_FLAGS="$sanitizers -fsanitize=fuzzer-no-link" -DCMAKE_CXX_FLAGS="$sanitizers -fsanitize=fuzzer-no-link"
cmake --build build-fuzz --target convert_fuzzer -j2
mkdir -p build-fuzz/corpus build-fuzz/findings
seeds=(../shared/corpus/wml examples)
existing=()
for seed in "${seeds[@]}"; do [ -d "$seed" ] && existing+=("$seed"); done
build-fuzz/bin/convert_fuzzer build-fuzz/corpus "${existing[@]}" \
  -max_total_time="$seconds" -max_len=1048576 -len_control=0 -timeout=5 -rss_limit_mb=2048 \
  -artifact_prefix=build-fuzz/findings/ -print_final_stats=1

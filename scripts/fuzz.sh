#!/usr/bin/env bash
# Builds a libFuzzer target with clang, AddressSanitizer and UBSan in build-fuzz/, then fuzzes
# it, seeded with the WML corpus, the demo site and the WBXML fixtures.
# Usage: scripts/fuzz.sh [SECONDS] [TARGET] (default 600 s of convert_fuzzer, the converter;
# deck_fuzzer covers deck recovery and WBXML decoding). Findings land in
# build-fuzz/findings/TARGET-; the growing corpus in build-fuzz/corpus/TARGET/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
seconds=${1:-600}
target=${2:-convert_fuzzer}
sanitizers="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S . -B build-fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLANYOU_BUILD_FUZZ=ON -DLANYOU_BUILD_TESTS=OFF -DLANYOU_BUILD_BENCH=OFF \
  -DCMAKE_C_FLAGS="$sanitizers -fsanitize=fuzzer-no-link" -DCMAKE_CXX_FLAGS="$sanitizers -fsanitize=fuzzer-no-link"
cmake --build build-fuzz --target "$target" -j2
mkdir -p "build-fuzz/corpus/$target" build-fuzz/findings
seeds=(../shared/corpus/wml examples tests/deck/fixtures)
existing=()
for seed in "${seeds[@]}"; do [ -d "$seed" ] && existing+=("$seed"); done
"build-fuzz/bin/$target" "build-fuzz/corpus/$target" "${existing[@]}" \
  -max_total_time="$seconds" -max_len=16384 -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="build-fuzz/findings/$target-" -print_final_stats=1

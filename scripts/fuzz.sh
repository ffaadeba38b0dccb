#!/usr/bin/env bash
# Builds a libFuzzer target with clang, AddressSanitizer and UBSan in build-fuzz/, then fuzzes it.
# Usage: scripts/fuzz.sh [SECONDS] [TARGET] (default 600 seconds of convert_fuzzer, seeded with
# the WML corpus and the demo site, inputs up to 1 MiB, each allowed 5 seconds; deck_fuzzer, deck
# recovery and WBXML decoding as the helper lanyou-wbxml runs it, adds the WBXML fixtures and takes
# inputs up to 128 KiB, enough to nest past the walk's depth bound; lint_fuzzer, the WML lint, is
# seeded with the corpus; wbmp_fuzzer, the WBMP header check and libgd, with two small WBMP
# images; wmlscript_fuzzer is seeded with the WMLScript test units; wsp_fuzzer, the WAP gateway's
# PDUs, with a few datagrams Kannel sent; push_fuzzer, the push listener's datagrams and inbox,
# with SI and SL pushes).
# Findings land in build-fuzz/findings/; the growing corpus in build-fuzz/corpus/ (the converter's)
# or build-fuzz/corpus-TARGET/.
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
# JavaScriptCore's garbage collector frees memory on its own schedule, so its targets check for
# leaks only at exit, with the engine's own allocations suppressed; the WMLScript target also
# gets a dictionary of the language's words.
extra=()
case "$target" in
  convert_fuzzer) corpus=build-fuzz/corpus; seeds=(../shared/corpus/wml examples); extra=(-max_len=1048576 -len_control=0 -timeout=5) ;;
  deck_fuzzer) corpus=build-fuzz/corpus-$target; seeds=(../shared/corpus/wml examples tests/deck/fixtures)
    extra=(-max_len=131072) ;;
  lint_fuzzer) corpus=build-fuzz/corpus-$target; seeds=(../shared/corpus/wml examples) ;;
  wmlscript_fuzzer) corpus=build-fuzz/corpus-$target; seeds=(tests/wmlscript/units); extra=(-detect_leaks=0 -dict=fuzz/wmlscript.dict) ;;
  wsp_fuzzer) corpus=build-fuzz/corpus-$target; seeds=(tests/wsp/seeds) ;;
  push_fuzzer) corpus=build-fuzz/corpus-$target; seeds=(tests/wsp/push_seeds) ;;
  wbmp_fuzzer) corpus=build-fuzz/corpus-$target; seeds=(tests/wbmp/seeds) ;;
  *) corpus=build-fuzz/corpus-$target; seeds=() ;;
esac
mkdir -p "$corpus" build-fuzz/findings
existing=()
for seed in "${seeds[@]}"; do [ -d "$seed" ] && existing+=("$seed"); done
LSAN_OPTIONS="suppressions=$PWD/fuzz/javascriptcore.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}" \
  build-fuzz/bin/"$target" "$corpus" "${existing[@]}" \
  -max_total_time="$seconds" -max_len=16384 -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix=build-fuzz/findings/ -print_final_stats=1 "${extra[@]}"

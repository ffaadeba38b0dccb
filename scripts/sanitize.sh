#!/usr/bin/env bash
# Builds the whole project and its tests with AddressSanitizer and UBSan in build-asan/, then runs
# every test under Xvfb as scripts/test.sh does. The first fault a sanitizer finds ends its test.
# Usage: scripts/sanitize.sh [ctest arguments...] (for example -R 'Text\.' to run a few tests).
# Leak checking is off: GTK, fontconfig and WebKit keep caches for the life of the process that
# LeakSanitizer would report as leaks in every window test. UBSan's vptr check is off: JavaScriptCore
# is built without type information, and the check then misreads the shared pointers it frees
# with code inlined from our build. The helpers run under run_limited without their address-space
# limit here (platform::kAddressSpaceLimited), as the sanitizer reserves terabytes of it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
sanitizers="-fsanitize=address,undefined -fno-sanitize=vptr -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
# Warnings do not fail this build, even under continuous integration: the instrumentation leads
# GCC to false "may be used uninitialized" warnings inside Boost; the normal build is the strict one.
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLANYOU_BUILD_TESTS=ON -DLANYOU_BUILD_BENCH=OFF \
  -DCMAKE_C_FLAGS="$sanitizers" -DCMAKE_CXX_FLAGS="$sanitizers" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" -DLANYOU_WERROR=OFF
nice cmake --build build-asan -j"${LANYOU_JOBS:-$(nproc)}"
export ASAN_OPTIONS="detect_leaks=0:halt_on_error=1:abort_on_error=1:detect_stack_use_after_return=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
cd build-asan
# The tests that bound a process's memory measure it, and the sanitizers' own bookkeeping (shadow
# memory, the quarantine of freed blocks) is more than their bounds: they run in the normal build.
xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- \
  ctest --output-on-failure --timeout 1200 -j"$(nproc)" -E 'BoundedMemory|^FilterProxyMemory\.' "$@"

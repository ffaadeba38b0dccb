#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test. Window and web-view tests need a display,
# so the whole run happens inside a private X server (xvfb-run) and a private D-Bus session.
set -euo pipefail
cd "$(dirname "$0")/.."
# Under continuous integration (CI=true) a compiler warning fails the build.
werror=OFF
[ "${CI:-}" = true ] && werror=ON
scripts/build.sh -DLANYOU_BUILD_TESTS=ON -DLANYOU_BUILD_BENCH=ON -DLANYOU_WERROR="$werror"
# The npm packages that lint the page scripts (js_lint), exactly as package-lock.json has them.
npm ci --no-audit --no-fund
cd build
xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- \
  ctest --output-on-failure --timeout 600 -j"$(nproc)"

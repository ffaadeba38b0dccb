#!/usr/bin/env bash
# Builds the Debian package of the browser into build/ (lanyou_VERSION_ARCH.deb) from the build
# folder, building first what is missing. With --check it then unpacks the package into a
# scratch root and starts the installed programs from there once, as an installed copy runs.
set -euo pipefail
cd "$(dirname "$0")/.."
check=false
[ "${1:-}" = "--check" ] && check=true

[ -f build/CMakeCache.txt ] || scripts/build.sh
cmake --build build -j"$(nproc)" --target lanyou redurereriraduduzavo wml2html
(cd build && cpack -G DEB >/dev/null)
package=$(ls -t build/lanyou_*.deb | head -n1)
echo "Package: $PWD/$package"
$check || exit 0

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$package" "$root"
depends=$(dpkg-deb -f "$package" Depends)
for library in libwebkit2gtk-4.1 libgtkmm-3.0 libsqlite3 libxml2 libwbxml2 libgd3 libuchardet0; do
  grep -q "$library" <<<"$depends" || { echo "the package does not depend on $library: $depends" >&2; exit 1; }
done
for file in usr/bin/lanyou usr/bin/redurereriraduduzavo usr/bin/wml2html usr/libexec/lanyou/lanyou-wbxml usr/libexec/lanyou/lanyou-wbmp \
            usr/share/lanyou/style/main.css \
            usr/share/applications/lanyou.desktop usr/share/mime/packages/lanyou-wap.xml \
            usr/share/icons/hicolor/scalable/apps/lanyou.svg; do
  [ -e "$root/$file" ] || { echo "the package lacks $file" >&2; exit 1; }
done
"$root/usr/bin/lanyou" --version
"$root/usr/bin/redurereriraduduzavo" --version
printf '<wml><card id="a" title="ok"><p>installed</p></card></wml>' | "$root/usr/bin/wml2html" | grep -q installed

# The installed browser starts, shows its window and keeps running until it is ended here. Its
# companion gets a port of its own, so that nothing of the machine's is touched.
XDG_CONFIG_HOME="$root/config" XDG_DATA_HOME="$root/data" XDG_CACHE_HOME="$root/cache" \
LANYOU_COMPANION="127.0.0.1:$((20000 + RANDOM % 20000))" LANYOU_VERSION_URL="http://127.0.0.1:9/version.php" \
xvfb-run -a -s "-screen 0 1024x768x24" dbus-run-session -- bash -c '
  "$1/usr/bin/lanyou" "file://$1/usr/share/lanyou/start/index.html" >"$1/browser.log" 2>&1 &
  browser=$!
  sleep 5
  if ! kill -0 "$browser" 2>/dev/null; then
    echo "the installed browser did not keep running:" >&2
    cat "$1/browser.log" >&2
    exit 1
  fi
  kill "$browser"
  wait "$browser" 2>/dev/null || true' _ "$root"
echo "The installed package starts."

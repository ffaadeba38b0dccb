#!/usr/bin/env bash
# Installs what is missing, builds, and starts the browser on the bundled WML demo site
# (examples/), served on loopback as a WAP server serves it. Without a display the browser runs
# in a private X server for a few seconds and the script prints the path of a screenshot.
# It also converts the demo pages to HTML in build/examples-html/ with wml2html.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh -DLANYOU_BUILD_TESTS=OFF -DLANYOU_BUILD_BENCH=OFF

out=build/examples-html
mkdir -p "$out"
for page in examples/*.wml; do
  build/bin/wml2html --style-base "file://$PWD/resources/" "$page" > "$out/$(basename "$page" .wml).html"
done
echo "The demo site, converted to HTML, is in $PWD/$out/"

# Serve the demo site on a system-chosen loopback port; the server prints its URL first.
url_file=$(mktemp)
python3 scripts/wml_server.py examples > "$url_file" &
server=$!
trap 'kill "$server" 2>/dev/null || true; rm -f "$url_file"' EXIT
for _ in $(seq 50); do [ -s "$url_file" ] && break; sleep 0.1; done
start_url="$(head -n1 "$url_file")index.wml"
echo "Serving the demo site at $start_url"

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  build/bin/lanyou "$start_url"
else
  shot="$PWD/build/lanyou-screenshot.png"
  xvfb-run -a -s "-screen 0 900x820x24" dbus-run-session -- bash -c '
    "$1" "$2" >/dev/null 2>&1 &
    browser=$!
    sleep 8
    import -window root "$3"
    kill "$browser"' _ "$PWD/build/bin/lanyou" "$start_url" "$shot"
  echo "No display: the browser ran in a private X server. Screenshot: $shot"
fi

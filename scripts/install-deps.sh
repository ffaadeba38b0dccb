#!/usr/bin/env bash
# Installs every Debian package this project needs, and only the ones that are missing.
# It is the project's one list of system dependencies; every other script calls it first.
set -euo pipefail

packages=(
  # build and test tools
  build-essential cmake pkg-config git
  libgtest-dev libgmock-dev
  clang libclang-rt-14-dev
  # the C++ format check and the static checks (scripts/format.sh, scripts/tidy.sh)
  clang-format clang-tidy
  # libraries
  libpcre2-dev libboost-dev zlib1g-dev libbrotli-dev libcurl4-openssl-dev libssl-dev
  libgtkmm-3.0-dev libwebkit2gtk-4.1-dev libglib2.0-dev-bin libjson-glib-dev
  # decks for the page runtime: malformed WML recovered as XML, WBXML decoded
  libxml2-dev libwbxml2-dev
  # WBMP images, the phones' own picture format, drawn as PNG
  libgd-dev
  # the charset detector for legacy pages that name no charset
  libuchardet-dev
  # what the browser keeps across runs: bookmarks, history and the last session
  libsqlite3-dev
  # running the browser and its tests without a screen
  xvfb xauth imagemagick curl dbus-x11
  # the drop tests drag a file with the X server's own pointer (XTest)
  libxtst-dev
  # the demo site's loopback WML server (scripts/wml_server.py)
  python3
  # the page scripts' unit tests, lint and formatting (package.json: node --test, eslint, prettier)
  nodejs npm
  # Chinese fonts the interface falls back to
  fonts-noto-cjk fonts-wqy-microhei
  # the peer proxy of the companion benchmark
  tinyproxy-bin
  # test fixtures only: Kannel's WML and WMLScript compilers, used by tests (never by the product)
  kannel kannel-extras
  # the certificate of the self-signed loopback TLS server in the certificate test
  openssl
  # gdbus: the single-instance test hands an address over the session bus as any program could
  libglib2.0-bin
  # the second machine (a network namespace) of wml2html's proxy access test
  iproute2
  # drawing the PNG icons (resources/icons/draw_icons.sh; the PNGs are kept in git)
  librsvg2-bin
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    # Node.js packaged elsewhere (NodeSource's nodejs) carries its own npm and conflicts with
    # Debian's: an npm that already runs is enough.
    if [ "$p" = npm ] && command -v npm >/dev/null; then continue; fi
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"

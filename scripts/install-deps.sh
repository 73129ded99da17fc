#!/usr/bin/env bash
# Installs everything Orbitkeeper needs to build, run and test on Debian 12.
# Safe to run again: apt-get skips what is already installed.
set -euo pipefail

packages=(
  # build and tests
  build-essential cmake ninja-build pkg-config
  # objects shared between the build trees of the test command
  ccache
  # fuzz targets: clang with libFuzzer and its sanitizer runtimes
  clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  # HTTP (libcurl), JSON with key order, SHA-256 and UUIDs (libcrypto)
  libcurl4-openssl-dev nlohmann-json3-dev libssl-dev
  # Unicode regular expressions, case and white space
  libpcre2-dev libutf8proc-dev
  # images: grey levels, Lanczos resampling, PNG and JPEG
  libvips-dev
  # XXH3: the exact hash of a display's pixels that lets an unchanged screen
  # keep its recognised text instead of being read again
  libxxhash-dev
  # on-device OCR with Debian's English model
  libtesseract-dev tesseract-ocr-eng
  # German, Russian and Spanish models: the OCR tests read words in the
  # user's language (umlauts, Cyrillic, ñ) that English misreads
  tesseract-ocr-deu tesseract-ocr-rus tesseract-ocr-spa
  # X11 capture, monitors, idle time
  libx11-dev libxrandr-dev libxss-dev libxext-dev
  # web views, windows, dialogs, tray, notifications, accessibility, D-Bus
  libwebkit2gtk-4.1-dev libgtk-3-dev libayatana-appindicator3-dev libatspi2.0-dev
  # EGL: the display's GL renderer, by which covers paint on the GPU or the
  # CPU (its runtime, libegl1, comes with WebKitGTK)
  libegl-dev
  # the accessibility bus launcher and registry: browsers publish their
  # address bars through them (site detection, and its Chromium test)
  at-spi2-core
  # development service
  libcpp-httplib-dev libsqlite3-dev
  # desktop and page tests: virtual display, window manager, private session bus, input
  xvfb openbox dbus dbus-x11 xdotool x11-utils imagemagick chromium fonts-dejavu-core
  # the D-Bus adapter tests: logind, NetworkManager and the notification
  # service mocked on private buses (setpriv, from util-linux, ends the mocks
  # with a test program that dies)
  python3-dbusmock util-linux
  # gdbus drives those mocks from the agent's desktop test
  libglib2.0-bin
  # several monitors for the desktop tests: Xorg's dummy driver, laid out with xrandr
  xserver-xorg-core xserver-xorg-video-dummy x11-xserver-utils
  # the run script probes the development service with curl
  curl
  # the desktop tests read a cover's words back from a screenshot
  tesseract-ocr
  # systemd-analyze checks the unit files (no running systemd needed);
  # dpkg-dev gives CPack's Debian package its library dependencies (dpkg-shlibdeps)
  systemd dpkg-dev
  # the package's own test boots a real systemd in a Debian container:
  # debootstrap makes its root, systemd-nspawn runs it
  debootstrap systemd-container
  # Wayland sessions: the protocol scanner and headers, layer-shell covers,
  # the portal's PipeWire stream
  libwayland-dev wayland-protocols libgtk-layer-shell-dev libpipewire-0.3-dev
  # Wayland desktop tests: headless sway read back with grim, a native
  # terminal, mutter for a compositor without layer-shell, the desktop portal
  # with its wlroots backend over PipeWire
  sway grim foot mutter xdg-desktop-portal xdg-desktop-portal-wlr pipewire wireplumber
  # typing on a Wayland seat (its virtual keyboard), to see which window holds the keyboard
  wtype
  # Firefox, the default browser of Debian and Ubuntu, for the address-bar tests
  firefox-esr
  # the Windows build: mingw-w64 with POSIX threads (std::thread) and its
  # tools (windres), and Wine to run its tests (wine is only recommended by
  # wine64, and holds the wine command)
  g++-mingw-w64-x86-64-posix mingw-w64-tools wine wine64
  # the Windows HTTP test makes its peer's self-signed certificates
  openssl
  # the run script's desktop on a machine without a display: TigerVNC's Xvnc,
  # which a person watches with a VNC viewer
  tigervnc-standalone-server
  # xmllint checks the Windows task definitions against the Task Scheduler
  # schema, which Wine's own Task Scheduler does not
  libxml2-utils
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${packages[@]}"

# Node.js comes with the machine image; Debian's own nodejs is the fallback.
command -v npm >/dev/null || $SUDO apt-get install -y -qq --no-install-recommends nodejs npm

# Page tests drive Debian's Chromium through playwright-core (no browser download).
here="$(cd "$(dirname "$0")/.." && pwd)"
if [ -f "$here/tests/pages/package.json" ]; then
  (cd "$here/tests/pages" && npm install --no-audit --no-fund --silent)
fi

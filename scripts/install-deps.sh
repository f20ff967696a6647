#!/usr/bin/env bash
# Installs every Debian package that building, running and testing the converter needs.
# Idempotent: when everything is present it only checks and returns within a second or two.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build pkg-config git clang libclang-rt-14-dev clang-format
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # Qt 6 (Widgets, Test, SVG); the offscreen platform plugin ships in libqt6gui6
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6svg6 libgl-dev
  # FFmpeg libraries and the command-line tools used to make test fixtures
  libavformat-dev libavcodec-dev libavfilter-dev libavutil-dev libswscale-dev libswresample-dev
  libavdevice-dev ffmpeg
  # GStreamer decoding path
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev gstreamer1.0-tools
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
  gstreamer1.0-plugins-ugly gstreamer1.0-libav
  # gst-discoverer-1.0: a second reader of the outputs' picture shape and frame rate
  gstreamer1.0-plugins-base-apps
  # subtitles and fonts
  libass-dev fontconfig fonts-liberation fonts-liberation2 fonts-dejavu-core fonts-dejavu-extra
  fonts-wqy-zenhei fonts-noto-core
  # the character-set detector that reads a subtitle file's text
  libuchardet-dev
  # disc tools and the readers the tests check their output with
  vcdimager dvdauthor lsdvd libxml2-utils genisoimage
  # a third reader of the picture-shape sweep (bench/picture-shape/sweep.sh)
  mediainfo
  # icon artwork rendered into the toolbar icon sets at build time
  adwaita-icon-theme librsvg2-bin
  # leak checks
  valgrind
  # the library recipe: GNU parallel runs the CLI, jq gathers its JSON results
  parallel jq
  # the window under Wayland: Qt's platform plugin, and a headless compositor for its test
  qt6-wayland weston
  # Qt's own dialog texts (file chooser, colour names) in the user's language
  qt6-translations-l10n
  # a real X server for the middle-click paste test of the time fields
  xvfb
  # locale sources and localedef: the tests generate a comma-decimal locale (de_DE) from them
  locales
  # a session bus the notification test starts for itself; libdbus for logind's inhibitor
  # lock that keeps the machine awake during a batch
  dbus-daemon libdbus-1-dev
  # the install test validates the desktop entry and the AppStream data with the desktop's tools
  desktop-file-utils appstream
  # make deb: dpkg-shlibdeps finds the package's library dependencies, lintian checks it
  dpkg-dev lintian
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"

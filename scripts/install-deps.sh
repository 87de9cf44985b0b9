#!/usr/bin/env bash
# Installs every Debian 12 package the module, the reference host and the tests need.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libgl-dev
  libsqlite3-dev sqlite3
  postgresql libpq-dev
  libsodium-dev
  libicu-dev
  libxlsxwriter-dev
  libuemf-dev qt6-svg-dev qt6-charts-dev libqt6opengl6-dev
  cups cups-bsd printer-driver-cups-pdf
  libreoffice-calc-nogui libreoffice-writer-nogui libwmf-bin gsfonts libxml2-utils unzip
  fonts-wqy-microhei
  qt6-translations-l10n
  poppler-utils
  libbenchmark-dev
  clang-format
  clang libclang-rt-14-dev lld
  xvfb xauth xdotool x11-apps netpbm
  dpkg-dev fakeroot lintian desktop-file-utils
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

#!/usr/bin/env bash
# Installs every Debian package that building, testing, running and packaging zezizuvoz need,
# and any further packages named as arguments (scripts/screenshot.sh asks for its own).
# Safe to run again; runs apt-get only when something is missing.
set -euo pipefail

packages=(
  cmake g++ make clang-format git
  qt6-base-dev qt6-translations-l10n libicu-dev zlib1g-dev libexiv2-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-ipafont-gothic adwaita-icon-theme shared-mime-info
  exfatprogs exfat-fuse fusefat dosfstools fuse bindfs
  librsvg2-bin desktop-file-utils appstream groff-base
  dpkg-dev file lintian
  "$@"
)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" \
    || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"

#!/usr/bin/env bash
# Installs the build and run dependencies from Debian's packages when missing.
# When everything is installed it calls neither the package tools nor sudo, so
# it needs no rights and no package mirror.
set -euo pipefail

# Real package names only: a virtual one (such as libqt6serialport6-dev, which
# qt6-serialport-dev provides) never shows as installed.
packages=(
    build-essential cmake ninja-build pkg-config clang-format
    qt6-base-dev qt6-base-dev-tools qt6-serialport-dev libgl-dev
    libasound2-dev xvfb xauth fonts-dejavu-core qt6-image-formats-plugins
)

missing=()
for p in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null) || status=""
    [ "$status" = "install ok installed" ] || missing+=("$p")
done

((${#missing[@]})) || exit 0

echo "Installing: ${missing[*]}"
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
"${sudo[@]}" apt-get update
# sudo drops the environment, so the front end is set on its far side.
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"

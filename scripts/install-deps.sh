#!/usr/bin/env bash
# Installs every Debian package the build and the tests use. Idempotent: when all
# packages are present it changes nothing and does not touch the package lists.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  clang-format clang libclang-rt-14-dev
  libicu-dev
  zlib1g-dev libglm-dev libstb-dev
  libsdl2-dev libx11-dev libepoxy-dev libgl1-mesa-dri libegl-mesa0 libegl-dev
  libwxgtk3.2-dev xvfb xauth x11-utils xdotool
  libode-dev
  glslang-dev glslang-tools libspirv-cross-c-shared-dev spirv-tools libexpat1-dev
  libfreetype-dev libfontconfig-dev fonts-dejavu-core
  libvorbis-dev
  libmeshoptimizer-dev
  matchbox-window-manager
  libtiff-dev libturbojpeg0-dev
  libcurl4-openssl-dev libssl-dev
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev gstreamer1.0-plugins-base
  gstreamer1.0-plugins-good
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"

#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing orvanta need.
# Safe to run again: it only asks apt for what is missing.
set -euo pipefail

packages=(
  # build
  cmake ninja-build g++ pkg-config clang-format
  # Qt 6: Quick, Controls (Material), WebEngine, coroutines
  qt6-base-dev qt6-base-private-dev qt6-declarative-dev qt6-declarative-private-dev
  qt6-webengine-dev qt6-httpserver-dev qcoro-qt6-dev
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-templates
  qml6-module-qtquick-layouts qml6-module-qtquick-window qml6-module-qtqml-workerscript
  qml6-module-qttest qml6-module-qtwebengine qml6-module-qtquick-dialogs
  qt6-qpa-plugins libqt6svg6 libgl1-mesa-dri libxcb1-dev
  # fonts and icons
  fonts-dejavu-core fonts-material-design-icons-iconfont
  # JSON, HTTP test servers, TLS
  nlohmann-json3-dev libcpp-httplib-dev libssl-dev openssl zlib1g-dev curl
  # tests: display, input, screenshots, fuzzing, benchmarks
  xvfb xauth xdotool x11-utils imagemagick clang-15 libfuzzer-15-dev hyperfine
  # the Windows host: cross compiler and Wine
  mingw-w64 wine wine64 googletest
)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done

if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

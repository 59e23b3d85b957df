#!/usr/bin/env bash
# Installs the Debian packages that a job needs:
#   tools/setup.sh [JOB...]      (default: client)
# client   build the client and run it against the demo centre, with a display
# demo     run that demo without a display: a scripted run on a virtual one
# package  pack the Debian package (cpack) and check it
# tests    everything else the test command runs: the tests' own libraries and
#          tools, the sanitizers' and fuzzers' compiler, the Windows host's
#          cross compiler and Wine; with demo and package
# Safe to run again: it only asks apt for what is missing.
set -euo pipefail

client=(
  # build
  cmake ninja-build g++ pkg-config
  # Qt 6: Quick, Controls (Material), WebEngine, coroutines
  qt6-base-dev qt6-base-private-dev qt6-declarative-dev qt6-declarative-private-dev
  qt6-webengine-dev qcoro-qt6-dev
  # what the running client loads by name (the package lists them too)
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-templates
  qml6-module-qtquick-layouts qml6-module-qtquick-window qml6-module-qtqml qml6-module-qtqml-workerscript
  qml6-module-qtwebengine
  qt6-qpa-plugins libqt6svg6 libgl1-mesa-dri libxcb1-dev
  fonts-dejavu-core fonts-material-design-icons-iconfont
  # JSON; the demo centre's HTTPS server and certificates
  nlohmann-json3-dev libcpp-httplib-dev libssl-dev openssl
  # gzip answers of the login service
  zlib1g-dev
)
demo=(
  # a virtual display, typed input, screenshots
  xvfb xauth xdotool x11-utils imagemagick
)
package=(
  # packing: dpkg-shlibdeps, and the file types cpack asks about
  dpkg-dev file
  # checking: the package, the menu entry, the metainfo
  lintian desktop-file-utils appstream
)
tests=(
  "${demo[@]}" "${package[@]}"
  # test libraries, formatting, the QML test runner's modules
  googletest curl clang-format qml6-module-qttest
  # the lint stages: clang-tidy (with run-clang-tidy) and qmllint
  clang-tidy qt6-declarative-dev-tools
  # sanitizers and fuzzing
  clang-15 libfuzzer-15-dev
  # benchmarks
  hyperfine
  # a TLS front end that waits for the client's close_notify, as deployed centres have
  stunnel4
  # a web server in front of a test centre with a private authority's chain,
  # and the system's store of authorities the test adds that root to
  nginx ca-certificates
  # the tooling a centre's administrator makes its authority with, whose
  # chains the client must accept
  easy-rsa
  # the accessibility bus and a reader on its other side, as a screen reader
  python3-pyatspi at-spi2-core dbus-x11
  # the screen reader itself, whose speech the accessibility tests read
  orca
  # the Windows host: cross compiler and Wine
  mingw-w64 wine wine64
  # the Windows client (tools/windows-deps.sh, tools/test-windows-client.sh):
  # Qt's and OpenSSL's sources unpacked and built (the host Qt's tools build
  # Qt for Windows), zlib for MinGW, the shared copy of Qt unpacked, the
  # installer, and the first-frame benchmark's display reader
  dpkg-dev make perl qt6-base-dev-tools qt6-shadertools-dev zstd libz-mingw-w64-dev nsis python3
  # a Wayland session: Qt's plug-in, a headless compositor, input, screenshots and the clipboard
  qt6-wayland sway wtype grim wl-clipboard
)

jobs=("$@")
((${#jobs[@]})) || jobs=(client)
wanted=()
for job in "${jobs[@]}"; do
  case "$job" in
    client) wanted+=("${client[@]}") ;;
    demo) wanted+=("${demo[@]}") ;;
    package) wanted+=("${package[@]}") ;;
    tests) wanted+=("${tests[@]}") ;;
    *) echo "tools/setup.sh: unknown job \"$job\" (client, demo, package, tests)" >&2; exit 2 ;;
  esac
done

missing=()
for package in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done

if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends $(printf '%s\n' "${missing[@]}" | sort -u)
fi

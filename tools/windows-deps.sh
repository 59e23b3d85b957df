#!/usr/bin/env bash
# The Windows client's dependencies, built from Debian's own sources for
# x86_64-w64-mingw32 into a cache, each in a folder named by a key of what it
# was built from (source versions, compilers, host tools, options, recipe):
#   qt       Qt 6 (qtbase, qtdeclarative) from `apt-get source`, its tools
#            from Debian's Qt of the same version; when a shared copy
#            (ORVANTA_SHARED_WINDOWS_QT, default ../shared/windows-qt beside
#            the checkout) has a manifest that states the same sources,
#            compilers, host Qt and options, and its archive the sha256 that
#            manifest gives, it is unpacked instead of built
#   openssl  OpenSSL's static libraries from `apt-get source openssl`
#   headers  nlohmann-json's and QCoro's headers from Debian's packages
# zlib comes from Debian's libz-mingw-w64-dev as it is.
#
#   tools/windows-deps.sh [--env FILE]
#
# A folder whose key matches is used again; a half-built one is built again.
# ORVANTA_CACHE_DIR (default ${XDG_CACHE_HOME:-~/.cache}/orvanta) holds the
# cache, ORVANTA_JOBS the build's parallel jobs (default: all cores). With
# --env, FILE receives ORVANTA_WINDOWS_QT=, ORVANTA_WINDOWS_OPENSSL= and
# ORVANTA_WINDOWS_HEADERS= lines for the client's configure step. Needs what
# tools/setup.sh tests installs. Changes nothing outside the cache: the
# source packages come through an apt index of the cache's own.
set -euo pipefail
# A failing step inside $(...) fails the whole script too.
shopt -s inherit_errexit

root=$(cd "$(dirname "$0")/.." && pwd)
cache="${ORVANTA_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/orvanta}/windows"
jobs="${ORVANTA_JOBS:-$(nproc)}"
shared_qt="${ORVANTA_SHARED_WINDOWS_QT:-$root/../shared/windows-qt}"
env_file=""
while (($#)); do
  case "$1" in
    --env) env_file=${2:?--env needs a file}; shift 2 ;;
    *) echo "tools/windows-deps.sh: unknown argument \"$1\" (--env FILE)" >&2; exit 2 ;;
  esac
done
mkdir -p "$cache"
cache=$(cd "$cache" && pwd)

say() { echo "windows-deps: $*" >&2; }

version_of() {
  local version
  version=$(dpkg-query -W -f='${Version}' "$1" 2>/dev/null) || true
  [[ -n $version ]] || { say "the package $1 is not installed (tools/setup.sh tests installs it)"; exit 1; }
  echo "$version"
}
source_version_of() { dpkg-query -W -f='${source:Version}' "$1"; }
# The version apt would install now: its source is in the archive, where an
# installed older one may no longer be.
candidate_of() { apt-cache policy "$1" | awk '/Candidate:/ { print $2 }'; }

key_of() { sha256sum | cut -c1-16; }

# apt-get source needs an index of source packages, which Debian's images
# do not have (no deb-src entries). Rather than change the machine's apt
# sources, the script keeps an index of its own in the cache: deb-src
# entries for the same mirrors, suites and components as apt's deb ones,
# signed by the same keys, read only by the apt-get calls below.
apt_dir="$cache/apt"
apt_private=(-o Dir::Etc::SourceList="$apt_dir/sources.list" -o Dir::Etc::SourceParts="$apt_dir/sources.list.d"
  -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache="$apt_dir/cache" -o APT::Sandbox::User=root
  -o Debug::NoLocking=1)
ensure_source_index() {
  local dir=$apt_dir
  # Once per run of this script ($$ is the same in its subshells).
  [[ ! -f $dir/lists/.read-by-$$ ]] || return 0
  rm -f "$dir"/lists/.read-by-*
  mkdir -p "$dir/lists/partial" "$dir/cache/archives/partial" "$dir/sources.list.d"
  local sources entries=""
  for sources in /etc/apt/sources.list.d/*.sources; do
    [[ -f $sources ]] || continue
    entries+=$(awk 'BEGIN { RS=""; ORS="\n\n" }
      /(^|\n)Types:[^\n]*deb([ \n]|$)/ { sub(/(^|\n)Types:[^\n]*/, "\nTypes: deb-src"); sub(/^\n/, ""); print }' \
      "$sources")
    entries+=$'\n'
  done
  if [[ -f /etc/apt/sources.list ]]; then
    entries+=$(sed -n 's/^deb \(\[[^]]*\] \)\?\(.*\)$/deb-src \1\2/p' /etc/apt/sources.list)
  fi
  if [[ -z ${entries//[$'\n ']/} ]]; then
    say "apt has no sources to read the source packages from"
    exit 1
  fi
  local list="$dir/sources.list.d/deb-src.sources"
  printf '%s\n' "$entries" | grep -v '^deb-src' >"$list" || true
  printf '%s\n' "$entries" | grep '^deb-src' >"$dir/sources.list" || true
  say "reading Debian's index of source packages into $dir"
  apt-get "${apt_private[@]}" update -qq >&2
  touch "$dir/lists/.read-by-$$"
}

# Unpacks Debian's source of PACKAGE at VERSION into DIR and prints its folder.
fetch_source() {
  local package=$1 version=$2 dir=$3
  ensure_source_index
  mkdir -p "$dir"
  (cd "$dir" && apt-get "${apt_private[@]}" source -qq "$package=$version" >&2)
  find "$dir" -mindepth 1 -maxdepth 1 -type d -name "$package-*" | head -n 1
}

mingw_versions() {
  local package
  for package in g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64; do
    echo "compiler $package $(version_of "$package")"
  done
}

# ---------------------------------------------------------------- headers
headers_recipe() {
  echo "recipe headers 2"
  echo "source nlohmann-json3-dev $(version_of nlohmann-json3-dev)"
  echo "source qcoro-qt6-dev $(version_of qcoro-qt6-dev)"
}

build_headers() {
  local folder=$1
  # One folder each, so that a target sees only what it links.
  mkdir -p "$folder/include/nlohmann-json" "$folder/include/qcoro6"
  cp -r /usr/include/nlohmann "$folder/include/nlohmann-json/"
  # The task and signal headers are all the client uses, and all of
  # QCoro that needs no library of its own.
  cp -r /usr/include/qcoro6/qcoro "$folder/include/qcoro6/"
}

# ---------------------------------------------------------------- OpenSSL
openssl_options=(mingw64 no-shared no-tests no-engine no-module --cross-compile-prefix=x86_64-w64-mingw32-)
openssl_recipe() {
  echo "recipe openssl 1"
  echo "source openssl $(candidate_of libssl-dev)"
  mingw_versions
  echo "options ${openssl_options[*]}"
}

build_openssl() {
  local folder=$1 work=$2 source
  source=$(fetch_source openssl "$(candidate_of libssl-dev)" "$work")
  mkdir -p "$work/build"
  (
    cd "$work/build"
    # The posix-thread compilers, as for Qt and the client.
    CC=gcc-posix CXX=g++-posix "$source/Configure" "${openssl_options[@]}" \
      --prefix="$folder" --libdir=lib >configure.log 2>&1 || { tail -n 40 configure.log >&2; exit 1; }
    make -j "$jobs" build_libs >build.log 2>&1 || { tail -n 40 build.log >&2; exit 1; }
    make install_dev >install.log 2>&1 || { tail -n 40 install.log >&2; exit 1; }
  )
}

# ---------------------------------------------------------------- Qt
qtbase_options=(-release -shared -nomake examples -nomake tests -xplatform win32-g++ -no-widgets -no-dbus
  -no-openssl -schannel -qt-zlib -qt-pcre -qt-libpng -qt-libjpeg -qt-freetype -qt-harfbuzz
  -qt-doubleconversion -no-feature-sql -no-feature-printsupport -no-feature-testlib -no-feature-xml
  -no-feature-tabletevent -no-feature-androiddeployqt)
qtdeclarative_options=(-no-feature-qml-debug -no-feature-quick-particles -no-feature-qml-xmllistmodel
  -no-feature-quick-designer)
host_qt_packages=(qt6-base-dev qt6-base-dev-tools qt6-base-private-dev qt6-declarative-dev
  qt6-declarative-dev-tools qt6-shadertools-dev)

qt_toolchain() {
  cat <<'EOF'
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
list(APPEND CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 "${CMAKE_INSTALL_PREFIX}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
EOF
}

qt_recipe() {
  local package
  echo "recipe qt 1"
  echo "source qt6-base $(source_version_of qt6-base-dev)"
  echo "source qt6-declarative $(source_version_of qt6-declarative-dev)"
  mingw_versions
  for package in "${host_qt_packages[@]}"; do
    echo "host $package $(version_of "$package")"
  done
  echo "qtbase ${qtbase_options[*]}"
  echo "qtdeclarative ${qtdeclarative_options[*]}"
  echo "toolchain $(qt_toolchain | sha256sum | cut -c1-16)"
}

# The shared copy's manifest is prose; it matches when it states every
# source and compiler version, the host Qt's version and both option lists
# of our recipe, and names the archive's sha256.
shared_qt_matches() {
  local manifest="$shared_qt/MANIFEST.md" archive="$shared_qt/qt-6.4.2-x86_64-w64-mingw32.tar.zst"
  [[ -f $manifest && -f $archive ]] || return 1
  local text
  text=$(tr -s ' \n' ' ' <"$manifest" | tr -d '`')
  local fact
  for fact in "qt6-base $(source_version_of qt6-base-dev)" \
              "qt6-declarative $(source_version_of qt6-declarative-dev)" \
              "$(version_of g++-mingw-w64-x86-64-posix)" \
              "qt6-base-dev, qt6-base-dev-tools, qt6-base-private-dev, qt6-declarative-dev, qt6-declarative-dev-tools $(version_of qt6-base-dev | cut -d+ -f1)" \
              "${qtbase_options[*]}" "${qtdeclarative_options[*]}"; do
    if [[ $text != *"$fact"* ]]; then
      say "the shared Qt ($manifest) differs from this recipe: it does not state \"$fact\""
      return 1
    fi
  done
  local stated actual
  stated=$(grep -o 'sha256 [0-9a-f]\{64\}' <<<"$text" | head -n 1 | cut -d' ' -f2)
  actual=$(sha256sum "$archive" | cut -d' ' -f1)
  if [[ -z $stated || $stated != "$actual" ]]; then
    say "the shared Qt's archive does not have the sha256 its manifest states"
    return 1
  fi
}

build_qt() {
  local folder=$1 work=$2
  if shared_qt_matches; then
    say "unpacking the shared Qt from $shared_qt"
    mkdir -p "$work/unpack"
    zstd -dc "$shared_qt/qt-6.4.2-x86_64-w64-mingw32.tar.zst" | tar -x -C "$work/unpack"
    rm -rf "$folder"
    mv "$work/unpack/qt-win" "$folder"
    qt_toolchain >"$folder/orvanta-toolchain.cmake"
    return
  fi
  say "building Qt for Windows from Debian's sources with $jobs jobs (about 27 minutes on 2 cores)"
  local base declarative
  base=$(fetch_source qt6-base "$(source_version_of qt6-base-dev)" "$work/src")
  declarative=$(fetch_source qt6-declarative "$(source_version_of qt6-declarative-dev)" "$work/src")
  mkdir -p "$folder"
  # Kept with the prefix: building against it chain-loads this file.
  qt_toolchain >"$folder/orvanta-toolchain.cmake"
  mkdir -p "$work/qtbase" "$work/qtdeclarative"
  (
    cd "$work/qtbase"
    "$base/configure" -prefix "$folder" "${qtbase_options[@]}" -qt-host-path /usr -- \
      -DCMAKE_TOOLCHAIN_FILE="$folder/orvanta-toolchain.cmake" \
      -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake >configure.log 2>&1 ||
      { tail -n 40 configure.log >&2; exit 1; }
    cmake --build . --parallel "$jobs" >build.log 2>&1 || { tail -n 40 build.log >&2; exit 1; }
    cmake --install . >/dev/null
  )
  (
    cd "$work/qtdeclarative"
    "$folder/bin/qt-configure-module" "$declarative" "${qtdeclarative_options[@]}" -- \
      -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake >configure.log 2>&1 ||
      { tail -n 40 configure.log >&2; exit 1; }
    cmake --build . --parallel "$jobs" >build.log 2>&1 || { tail -n 40 build.log >&2; exit 1; }
    cmake --install . >/dev/null
  )
}

# ---------------------------------------------------------------- the cache
# ensure NAME: prints the folder of NAME for the present recipe, building it
# when the cache has none (or only a half-built one).
ensure() {
  local name=$1 recipe key folder work started
  recipe=$("${name}_recipe")
  key=$(key_of <<<"$recipe")
  folder="$cache/$name-$key"
  if [[ -f $folder/.orvanta-recipe ]] && [[ $(cat "$folder/.orvanta-recipe") == "$recipe" ]]; then
    say "$name: using $folder"
    echo "$folder"
    return
  fi
  rm -rf "$folder"
  work=$(mktemp -d "$cache/.work-$name-XXXXXX")
  started=$SECONDS
  say "$name: building into $folder"
  # ensure runs in a subshell of its own ($(...)): this trap is its alone.
  trap "rm -rf '$work' '$folder'; say '$name: the build failed'" EXIT
  "build_$name" "$folder" "$work"
  trap - EXIT
  rm -rf "$work"
  # Written last: a folder without it was never finished.
  printf '%s\n' "$recipe" >"$folder/.orvanta-recipe"
  say "$name: done in $((SECONDS - started)) s"
  echo "$folder"
}

headers=$(ensure headers)
openssl=$(ensure openssl)
qt=$(ensure qt)
if [[ -n $env_file ]]; then
  printf 'ORVANTA_WINDOWS_QT=%s\nORVANTA_WINDOWS_OPENSSL=%s\nORVANTA_WINDOWS_HEADERS=%s\n' \
    "$qt" "$openssl" "$headers" >"$env_file"
fi

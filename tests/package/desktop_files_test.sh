#!/usr/bin/env bash
# The files that present the client to the desktop:
#   desktop_files_test.sh RESOURCES_LINUX APPLICATION_ID VERSION ENGINE_LIBRARY
# pass desktop-file-validate and appstreamcli, and agree with each other on the
# application id (file names, Icon=, the metainfo's id and launchable, the id
# the engine gives the window), on the name the window shows, and on the
# version (project, changelog, metainfo's latest release, man pages).
set -uo pipefail
resources=$1 id=$2 version=$3 engine=$4
source "$(dirname "$0")/../support/checks.sh"

desktop="$resources/$id.desktop"
metainfo="$resources/$id.metainfo.xml"
check "desktop-file-validate passes" desktop-file-validate "$desktop"
check "appstreamcli validate passes" appstreamcli validate --no-net "$metainfo"

check "the desktop entry's icon is the id" grep -qx "Icon=$id" "$desktop"
check "the desktop entry starts the program in bin/" grep -qx "Exec=orvanta" "$desktop"
check "the desktop entry names the window's X11 class" grep -qx "StartupWMClass=orvanta" "$desktop"
check "the metainfo's id is the id" grep -q "<id>$id</id>" "$metainfo"
title=$(sed -n 's/.*property string title: "\(.*\)".*/\1/p' "$resources/../../app/shell/ModeratorApp.qml")
check "the menu shows the window's title \"$title\"" grep -qx "Name=$title" "$desktop"
check "the metainfo names the application by the window's title" grep -q "<name>$title</name>" "$metainfo"
check "the metainfo launches the desktop entry" grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo"
for size in 16 22 24 32 48 64 128 256 512; do
    icon="$resources/icons/hicolor/${size}x${size}/apps/$id.png"
    check "a ${size}x${size} icon" bash -c "[[ \$(identify -format '%wx%h' '$icon' 2>/dev/null) == ${size}x${size} ]]"
done
check "a scalable icon" test -s "$resources/icons/hicolor/scalable/apps/$id.svg"
check "no icon under another name" \
    bash -c "! find '$resources/icons' -type f ! -name '$id.png' ! -name '$id.svg' | grep -q ."
check "the engine gives the window the id" bash -c "strings -e l '$engine' | grep -qxF '$id'"

check "the changelog's latest entry is $version" \
    bash -c "[[ \$(dpkg-parsechangelog -l '$resources/changelog' -S Version) == '$version' ]]"
check "the metainfo's latest release is $version" \
    bash -c "grep -m1 '<release ' '$metainfo' | grep -q 'version=\"$version\"'"
check "the man page is of $version" grep -q "^\.TH ORVANTA 1 .*\"orvanta $version\"" "$resources/orvanta.1"
check "orvanta-check's man page is of $version" \
    grep -q "^\.TH ORVANTA-CHECK 1 .*\"orvanta $version\"" "$resources/orvanta-check.1"

((failures == 0))

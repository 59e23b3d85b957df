# The Windows build, cross-built on Linux with MinGW-w64 (posix threads).
# Two kinds, chosen at configure time:
#
# - the client (the default): orvanta.exe with the Qt engine
#   (orvanta_engine.dll), the web-view plug-in (orvanta_webview.dll), the
#   application data\app.so with its assets, the Qt run-time it needs and the
#   installer. Needs Qt for Windows and the other dependencies that
#   tools/windows-deps.sh builds from Debian's sources:
#     cmake -S . -B build/win32-client -G Ninja \
#       -DCMAKE_TOOLCHAIN_FILE=<qt>/lib/cmake/Qt6/qt.toolchain.cmake \
#       -DQT_CHAINLOAD_TOOLCHAIN_FILE=$PWD/cmake/mingw-w64-x86_64.cmake \
#       -DORVANTA_WINDOWS_OPENSSL=<openssl> -DORVANTA_WINDOWS_HEADERS=<headers>
#   (tools/test-windows-client.sh does all of this);
# - the host alone against stand-ins of the engine and the plug-in, for the
#   host's own tests (tests/win32, tools/test-windows-host.sh): needs no Qt.
#     -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DORVANTA_WINDOWS_STANDIN_ENGINE=ON
option(ORVANTA_WINDOWS_STANDIN_ENGINE
       "Build orvanta.exe against stand-ins of the engine and plug-in, with the host's tests (no Qt needed)" OFF)

if(ORVANTA_WINDOWS_STANDIN_ENGINE)
  add_subdirectory(host/win32)
  if(BUILD_TESTING)
    add_subdirectory(tests/win32)
  endif()
else()
  include(cmake/OrvantaWindowsClient.cmake)
endif()

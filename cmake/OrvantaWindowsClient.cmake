# The Windows client (see cmake/OrvantaWindows.cmake): the areas of the Linux
# build that make sense on Windows, against Qt for Windows and the other
# dependencies tools/windows-deps.sh builds from Debian's sources, with the
# Windows bodies of what differs (engine/src/win32, webview/src/win32,
# app/*/win32) and the Windows deployment and installer (resources/win32).

set(ORVANTA_WINDOWS_OPENSSL "" CACHE PATH
    "OpenSSL's static libraries for Windows: a prefix with include/ and lib/ (tools/windows-deps.sh)")
set(ORVANTA_WINDOWS_HEADERS "" CACHE PATH
    "nlohmann-json's and QCoro's headers for the Windows build (tools/windows-deps.sh)")
foreach(variable IN ITEMS ORVANTA_WINDOWS_OPENSSL ORVANTA_WINDOWS_HEADERS)
  if(NOT IS_DIRECTORY "${${variable}}")
    message(FATAL_ERROR "${variable} is not a folder (\"${${variable}}\"). The Windows client needs it: "
                        "tools/windows-deps.sh builds it and tools/test-windows-client.sh configures with it. "
                        "For orvanta.exe against stand-ins, configure with -DORVANTA_WINDOWS_STANDIN_ENGINE=ON.")
  endif()
endforeach()

find_package(Qt6 6.4 QUIET COMPONENTS Core)
if(NOT Qt6_FOUND)
  message(FATAL_ERROR "Qt for Windows was not found. Configure with its toolchain file, "
                      "-DCMAKE_TOOLCHAIN_FILE=<qt>/lib/cmake/Qt6/qt.toolchain.cmake "
                      "-DQT_CHAINLOAD_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-w64-x86_64.cmake, "
                      "where <qt> is what tools/windows-deps.sh prints as ORVANTA_WINDOWS_QT.")
endif()
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Network Gui Qml Quick QuickControls2)

# Every target's Windows headers: wide-character API, no min/max macros.
target_compile_definitions(orvanta_build_options INTERFACE
  UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00)

# Qt's DLLs use the compilers' shared C++ run-time; the client's DLLs share
# it with them (exceptions and allocations cross their boundaries), and it is
# deployed beside orvanta.exe. orvanta.exe itself, which links no Qt, keeps
# it static as the tool-chain file says.
set(CMAKE_SHARED_LINKER_FLAGS "")
set(CMAKE_MODULE_LINKER_FLAGS "")

# The header-only dependencies, under the names the Linux build finds them
# by. Of QCoro the client uses only the task and signal headers, which need
# none of its libraries.
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${ORVANTA_WINDOWS_HEADERS}/include/nlohmann-json")
add_library(QCoro6::Core INTERFACE IMPORTED)
set_target_properties(QCoro6::Core PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${ORVANTA_WINDOWS_HEADERS}/include/qcoro6"
  INTERFACE_COMPILE_OPTIONS -fcoroutines
  INTERFACE_LINK_LIBRARIES Qt6::Core)
foreach(part IN ITEMS Network Qml)
  add_library(QCoro6::${part} INTERFACE IMPORTED)
  set_target_properties(QCoro6::${part} PROPERTIES INTERFACE_LINK_LIBRARIES QCoro6::Core)
endforeach()

# zlib from Debian's libz-mingw-w64-dev and OpenSSL, both linked statically.
set(ZLIB_USE_STATIC_LIBS ON)
list(APPEND CMAKE_FIND_ROOT_PATH "${ORVANTA_WINDOWS_OPENSSL}")
set(OPENSSL_ROOT_DIR "${ORVANTA_WINDOWS_OPENSSL}")
set(OPENSSL_USE_STATIC_LIBS TRUE)

# The build that the engine and the application library belong to: the
# engine refuses an app.so of another (engine/src/win32/project_check.cpp).
if(NOT ORVANTA_BUILD_ID)
  string(RANDOM LENGTH 16 ALPHABET 0123456789abcdef random)
  set(ORVANTA_BUILD_ID "${PROJECT_VERSION}-${random}" CACHE INTERNAL "The build the Windows client's parts share")
endif()

# The runnable tree in bin/, as on Linux: orvanta.exe with the engine and the
# plug-in beside it and data\ below; an install lays out the same tree in one
# folder (Program Files\Tessivar, resources/win32).
set(ORVANTA_INSTALL_APP_DIR .)
function(orvanta_place_in_runtime target)
  set_target_properties(${target} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${ORVANTA_RUNTIME_DIR}
    LIBRARY_OUTPUT_DIRECTORY ${ORVANTA_RUNTIME_DIR})
endfunction()
function(orvanta_install_in_app_dir target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "SUBFOLDER;RUNPATH;COMPONENT" "")
  set(destination .)
  if(arg_SUBFOLDER)
    set(destination ${arg_SUBFOLDER})
  endif()
  if(NOT arg_COMPONENT)
    set(arg_COMPONENT client)
  endif()
  install(TARGETS ${target}
          RUNTIME DESTINATION ${destination} COMPONENT ${arg_COMPONENT}
          LIBRARY DESTINATION ${destination} COMPONENT ${arg_COMPONENT})
endfunction()

add_subdirectory(app)
add_subdirectory(engine)
add_subdirectory(webview)
add_subdirectory(host/win32)
# The deployment: Qt's run-time, qt.conf, the engine's data file and the
# installer.
add_subdirectory(resources/win32)
if(BUILD_TESTING)
  add_subdirectory(tests/win32-client)
endif()
if(ORVANTA_BUILD_BENCHMARKS)
  add_subdirectory(bench/win32-first-frame)
endif()
include(cmake/OrvantaLayers.cmake)

# orvanta_add_qml_module(TARGET URI uri [SOURCES ...] [QML_FILES ...] [DEPENDENCIES ...]
#                        [AOT_REQUIRED file ...])
#
# Makes the static library TARGET the QML module URI, version 1.0: its QML
# files compiled ahead of time by qmlcachegen, its C++ types registered from
# their QML_ELEMENT declarations, everything in the resources under
# /qt/qml/<URI as a path>/, where the engine finds it once ":/qt/qml" is on
# its import path. No plug-in: whoever links TARGET calls the generated
# qml_register_types_<URI with underscores>() once.
#
# Each build says how many bindings and functions of each QML file were
# compiled to C++; a file named in AOT_REQUIRED (what the first frame shows)
# must have them all compiled, or the build fails.
function(orvanta_add_qml_module target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "URI" "SOURCES;QML_FILES;DEPENDENCIES;AOT_REQUIRED")
  string(REPLACE "." "/" module_path "${arg_URI}")
  qt_add_qml_module(${target}
    URI ${arg_URI}
    VERSION 1.0
    NO_PLUGIN
    RESOURCE_PREFIX /qt/qml
    OUTPUT_DIRECTORY ${ORVANTA_QML_BUILD_DIR}/${module_path}
    IMPORT_PATH ${ORVANTA_QML_BUILD_DIR}
    DEPENDENCIES ${arg_DEPENDENCIES}
    SOURCES ${arg_SOURCES}
    QML_FILES ${arg_QML_FILES})

  set(generated "")
  foreach(qml IN LISTS arg_QML_FILES)
    string(REGEX REPLACE "\\.qml$" "" stem "${qml}")
    list(APPEND generated "${CMAKE_CURRENT_BINARY_DIR}/.rcc/qmlcache/${target}_${stem}_qml.cpp")
  endforeach()
  foreach(required IN LISTS arg_AOT_REQUIRED)
    if(NOT required IN_LIST arg_QML_FILES)
      message(FATAL_ERROR "${arg_URI}: AOT_REQUIRED names ${required}, which is none of its QML files")
    endif()
  endforeach()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} "-DMODULE=${arg_URI}" "-DSOURCES=${arg_QML_FILES}" "-DGENERATED=${generated}"
            "-DREQUIRED=${arg_AOT_REQUIRED}" -P "${PROJECT_SOURCE_DIR}/cmake/OrvantaAotReport.cmake"
    VERBATIM)
endfunction()

# orvanta_add_qml_module(TARGET URI uri [SOURCES ...] [QML_FILES ...] [DEPENDENCIES ...])
#
# Makes the static library TARGET the QML module URI, version 1.0: its QML
# files compiled ahead of time by qmlcachegen, its C++ types registered from
# their QML_ELEMENT declarations, everything in the resources under
# /qt/qml/<URI as a path>/, where the engine finds it once ":/qt/qml" is on
# its import path. No plug-in: whoever links TARGET calls the generated
# qml_register_types_<URI with underscores>() once.
function(orvanta_add_qml_module target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "URI" "SOURCES;QML_FILES;DEPENDENCIES")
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
endfunction()

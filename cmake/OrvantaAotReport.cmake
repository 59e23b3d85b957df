cmake_minimum_required(VERSION 3.20)
# cmake -DMODULE=uri -DSOURCES="a.qml;b.qml" -DGENERATED="x_a_qml.cpp;x_b_qml.cpp"
#       -DREQUIRED="a.qml" -P OrvantaAotReport.cmake
#
# Says, for each QML file of a module, how many of its bindings and functions
# qmlcachegen compiled to C++ ahead of time, and fails when a file named in
# REQUIRED has one left for the interpreter. The total is the function table
# of the compiled unit that qmlcachegen embeds (its header's functionTableSize),
# the compiled ones are the entries of its aotBuiltFunctions table.
function(orvanta_aot_counts generated out_compiled out_total)
  file(READ "${generated}" head LIMIT 8192)
  string(FIND "${head}" "qmlData alignas(16) [] = {" start)
  if(start LESS 0)
    message(FATAL_ERROR "${generated}: no compiled unit in it")
  endif()
  string(SUBSTRING "${head}" ${start} -1 head)
  string(REGEX MATCHALL "0x[0-9a-f]+" bytes "${head}")
  # functionTableSize: a little-endian 32-bit field at byte 120 of the unit.
  set(total 0)
  foreach(index 123 122 121 120)
    list(GET bytes ${index} byte)
    math(EXPR total "${total} * 256 + ${byte}")
  endforeach()
  # The table ends on an entry of index 0 without a function.
  file(STRINGS "${generated}" entries REGEX "^ ?}?,?{ [0-9]+, QMetaType::fromType<")
  list(FILTER entries EXCLUDE REGEX "nullptr }}")
  list(LENGTH entries compiled)
  set(${out_compiled} ${compiled} PARENT_SCOPE)
  set(${out_total} ${total} PARENT_SCOPE)
endfunction()

set(failures "")
foreach(source generated IN ZIP_LISTS SOURCES GENERATED)
  orvanta_aot_counts("${generated}" compiled total)
  get_filename_component(name "${source}" NAME)
  set(required "")
  if(name IN_LIST REQUIRED)
    set(required " (all required)")
    if(NOT compiled EQUAL total)
      list(APPEND failures "${name}")
    endif()
  endif()
  message(STATUS "${MODULE} ${name}: ${compiled} of ${total} bindings and functions compiled ahead of time${required}")
endforeach()
if(failures)
  list(JOIN failures ", " failures)
  message(FATAL_ERROR "${MODULE}: ${failures} would leave bindings or functions to the interpreter at run time; "
                      "qmllint --compiler warning on them says why")
endif()

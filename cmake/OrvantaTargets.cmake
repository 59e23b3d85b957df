# How the client's targets are built and what each shows its users.

# The compile options and the language standard of every target: linked
# PRIVATE by each (see link_libraries in the top-level CMakeLists.txt), so
# they reach no one outside the build and nothing of them is global. Third-
# party code built here (GoogleTest for Windows) opts out.
add_library(orvanta_build_options INTERFACE)
target_compile_features(orvanta_build_options INTERFACE cxx_std_20)
target_compile_options(orvanta_build_options INTERFACE -Wall -Wextra $<$<BOOL:${ORVANTA_WERROR}>:-Werror>)
if(ORVANTA_SANITIZE)
  # A target that calls members of the web engine's own objects sets
  # ORVANTA_UNCHECKED_DYNAMIC_TYPES: the engine's library is built without
  # run-time type information, so the vptr check finds no type behind any of
  # its objects and reports each call as one on a broken object.
  target_compile_options(orvanta_build_options INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined
    $<$<BOOL:$<TARGET_PROPERTY:ORVANTA_UNCHECKED_DYNAMIC_TYPES>>:-fno-sanitize=vptr>)
  target_link_options(orvanta_build_options INTERFACE -fsanitize=address,undefined)
endif()
# Static libraries end up in shared ones (app.so, the plug-in), so every
# target's code is position-independent.
set_target_properties(orvanta_build_options PROPERTIES INTERFACE_POSITION_INDEPENDENT_CODE ON)

# Gives a library the include folder its users see, and only that: its
# public headers staged under <build>/include/<target>/<PREFIX>/ as links to
# the real files, so that `#include "<PREFIX>/<header>"` finds them and
# nothing else of the source tree. A layer that includes a header of a
# library it does not link fails to compile (Qt stages its forwarding
# headers the same way).
#
#   orvanta_publish_headers(<target> PREFIX <path> [BASE <folder>] [HEADERS <header>...])
#
# The headers are the `.h` files among the target's sources under BASE (the
# target's source folder unless given), or HEADERS, relative to BASE; each
# keeps its path below BASE. The staged folder is the library's PUBLIC (for an
# interface library INTERFACE) include directory, so the library's own
# sources include their headers the same way.
function(orvanta_publish_headers target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "PREFIX;BASE" "HEADERS")
  get_target_property(source_dir ${target} SOURCE_DIR)
  set(base ${source_dir})
  if(arg_BASE)
    cmake_path(ABSOLUTE_PATH arg_BASE BASE_DIRECTORY ${source_dir} NORMALIZE OUTPUT_VARIABLE base)
  endif()
  set(headers ${arg_HEADERS})
  if(NOT arg_HEADERS)
    get_target_property(sources ${target} SOURCES)
    foreach(source IN LISTS sources)
      if(NOT source MATCHES "\\.h$")
        continue()
      endif()
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir} NORMALIZE OUTPUT_VARIABLE absolute)
      cmake_path(IS_PREFIX base ${absolute} NORMALIZE inside)
      if(inside)
        cmake_path(RELATIVE_PATH absolute BASE_DIRECTORY ${base} OUTPUT_VARIABLE relative)
        list(APPEND headers ${relative})
      endif()
    endforeach()
  endif()

  set(stage ${CMAKE_BINARY_DIR}/include/${target})
  # A header dropped from the list must not stay reachable.
  file(REMOVE_RECURSE ${stage})
  foreach(header IN LISTS headers)
    set(staged ${stage}/${arg_PREFIX}/${header})
    cmake_path(GET staged PARENT_PATH parent)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${base}/${header} ${staged} SYMBOLIC)
  endforeach()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE $<BUILD_INTERFACE:${stage}>)
  else()
    target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${stage}>)
  endif()
endfunction()

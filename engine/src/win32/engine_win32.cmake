# The Windows engine, orvanta_engine.dll: its view is a child window the host
# adopts, its process is driven by the host's message loop.
target_sources(orvanta_engine PRIVATE
  src/win32/engine_api_win32.cpp
  src/win32/native_view_host.cpp
  src/win32/process_setup.cpp
  src/win32/project_check.cpp
  src/win32/rotating_log_file.cpp
  src/win32/support_log_folder.cpp)
# The DLL's name is the one orvanta.exe imports.
set_target_properties(orvanta_engine PROPERTIES PREFIX "")
# The build the application library has to come from (project_check.cpp).
target_compile_definitions(orvanta_engine PRIVATE ORVANTA_BUILD_ID="${ORVANTA_BUILD_ID}")
target_link_libraries(orvanta_engine PRIVATE shcore dwmapi user32)

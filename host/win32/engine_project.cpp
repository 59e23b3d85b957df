/*
 * Derives three paths from one folder; the macro has to be a string literal, because it is joined
 * to its wide neighbour during compilation.
 */
#include "engine_project.h"

#ifndef ORVANTA_ASSETS_FOLDER_NAME
#error "the build names the asset folder inside data (ORVANTA_ASSETS_FOLDER_NAME)"
#endif

namespace orvanta::host {

EngineProject::EngineProject(const std::wstring& folder)
    : assetsPath(folder + L"\\" ORVANTA_ASSETS_FOLDER_NAME),
      icuDataPath(folder + L"\\icudtl.dat"),
      appLibraryPath(folder + L"\\app.so") {}

}  // namespace orvanta::host

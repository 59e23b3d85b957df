// What the host tells the engine about where the application lives.
#pragma once

#include <string>
#include <vector>

namespace orvanta::host {

struct EngineProject {
    // Builds the paths under `folder` by plain concatenation; they stay
    // relative and unchecked, since the engine resolves them against the
    // executable's folder and reports what it cannot load.
    explicit EngineProject(const std::wstring& folder);

    std::wstring assetsPath;
    std::wstring icuDataPath;
    std::wstring appLibraryPath;
    // Empty: the application's default entry routine runs.
    std::string entryPointName;
    // UTF-8 texts, in command-line order.
    std::vector<std::string> entryArguments;
};

}  // namespace orvanta::host

#pragma once

#include <string>
#include <vector>

#include "orvanta/engine_api.h"

namespace orvanta::host {

// Where the application lives, relative to the executable's folder, and the
// arguments handed to its entry routine.
class EngineProject {
public:
    explicit EngineProject(const std::string& dataFolder);

    std::string assetsPath;
    std::string icuDataPath;
    std::string appLibraryPath;
    std::vector<std::string> entryArguments;

    // A view of this project for the engine; valid while this object lives
    // and is not changed.
    OrvantaEngineProject ForEngine() const;

private:
    mutable std::vector<const char*> argumentPointers;
};

// Every argument after the program name, in order; Linux hands them over as
// UTF-8 already.
std::vector<std::string> EntryArgumentsFromCommandLine(int argc, char** argv);

}  // namespace orvanta::host

/*
 * Joins the data folder's paths and lends them, with the entry arguments, to the engine as plain C
 * pointers.
 */
#include "engine_project.h"

namespace orvanta::host {

EngineProject::EngineProject(const std::string& dataFolder)
    : assetsPath(dataFolder + "/app_assets"),
      icuDataPath(dataFolder + "/icudtl.dat"),
      appLibraryPath(dataFolder + "/app.so") {}

OrvantaEngineProject EngineProject::ForEngine() const {
    // Rebuilt on every call, so a second call also spoils the argument array behind an earlier
    // view; the characters stay owned by entryArguments.
    argumentPointers.clear();
    for (const std::string& argument : entryArguments) {
        argumentPointers.push_back(argument.c_str());
    }
    OrvantaEngineProject project{};
    project.struct_size = sizeof(project);
    project.assets_path = assetsPath.c_str();
    project.icu_data_path = icuDataPath.c_str();
    project.app_library_path = appLibraryPath.c_str();
    project.entry_point = "";
    project.entry_argument_count = static_cast<int>(argumentPointers.size());
    project.entry_arguments = argumentPointers.empty() ? nullptr : argumentPointers.data();
    return project;
}

std::vector<std::string> EntryArgumentsFromCommandLine(int argc, char** argv) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) {
        // Constructing a std::string from a null pointer is undefined; an empty text also keeps
        // later arguments in place.
        arguments.emplace_back(argv[i] ? argv[i] : "");
    }
    return arguments;
}

}  // namespace orvanta::host

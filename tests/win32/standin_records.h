// Reading what the stand-in engine and plug-in recorded: one line per call,
// "Name key=value key=value".
#pragma once

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "standin_control.h"

namespace orvanta::test {

struct StandInCall {
    std::string name;
    std::map<std::string, std::string> values;

    // Looks the key up with at(), so asking for a value the line did not record throws
    // std::out_of_range instead of comparing against an empty string.
    const std::string& operator[](const std::string& key) const { return values.at(key); }
};

inline StandInCall ParseStandInCall(const std::string& line) {
    StandInCall call;
    std::istringstream words(line);
    // Words are split at white space, so a value cannot contain a space. An empty line gives an
    // empty name and no values.
    words >> call.name;
    std::string pair;
    while (words >> pair) {
        const auto equals = pair.find('=');
        // Only the first '=' splits: "a=b=c" gives key "a" and value "b=c". A word without '='
        // becomes a key with an empty value, and a repeated key keeps its last value.
        call.values[pair.substr(0, equals)] = equals == std::string::npos ? "" : pair.substr(equals + 1);
    }
    return call;
}

// The in-process record, without the message hook's calls unless asked.
inline std::vector<StandInCall> StandInCalls(bool withMessages = false) {
    std::vector<StandInCall> calls;
    for (size_t index = 0; index < StandInRecordCount(); ++index) {
        StandInCall call = ParseStandInCall(StandInRecordAt(index));
        if (withMessages || call.name != "HandleTopLevelWindowProc") {
            calls.push_back(std::move(call));
        }
    }
    return calls;
}

inline std::vector<StandInCall> StandInCallsFromFile(const std::wstring& path) {
    std::vector<StandInCall> calls;
    // A file that cannot be opened yields no lines, so the result is an empty list.
    std::ifstream file{std::filesystem::path(path)};
    for (std::string line; std::getline(file, line);) {
        if (!line.empty()) {
            calls.push_back(ParseStandInCall(line));
        }
    }
    return calls;
}

inline std::vector<std::string> Names(const std::vector<StandInCall>& calls) {
    std::vector<std::string> names;
    for (const StandInCall& call : calls) {
        names.push_back(call.name);
    }
    return names;
}

}  // namespace orvanta::test

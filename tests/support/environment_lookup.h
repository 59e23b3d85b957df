#pragma once

// A process environment for tests: the variables a map holds, every other
// one unset.
#include <QString>
#include <map>
#include <string>
#include <utility>

#include "exchange/transport/proxy_choice.h"

namespace orvanta::testing {

using Environment = std::map<std::string, QString>;

inline app::EnvironmentLookup lookupIn(Environment environment) {
    return [environment = std::move(environment)](const char* name) {
        const auto found = environment.find(name);
        return found == environment.end() ? QString() : found->second;
    };
}

}  // namespace orvanta::testing

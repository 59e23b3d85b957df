// The table of environment variables against the README's lists of them and
// against the sources that read them, so that neither drifts from the table.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "environment_variables.h"

namespace {

using Names = std::set<std::string>;

// A file that cannot be opened gives an empty string, not an error. A missing README therefore
// shows up as every name of the table being reported as not in the README.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The set folds repeated names into one, and the test that each variable is listed once compares
// sizes to detect exactly that.
Names tableNames() {
    Names names;
    for (const auto& variable : orvanta::engine::kEnvironmentVariables) {
        names.emplace(variable.name);
    }
    return names;
}

// The names in the first column of every table, in the README's section
// "## Settings", whose first column is headed "variable".
Names readmeNames(const std::string& readme) {
    Names names;
    std::istringstream lines(readme);
    std::string line;
    bool inSettings = false;
    bool inVariableTable = false;
    static const std::regex backticked("`([^`]+)`");
    while (std::getline(lines, line)) {
        // The space after the two hashes matters: a "### " subheading does not match and leaves
        // the section open, while the next "## " heading closes it.
        if (line.rfind("## ", 0) == 0) {
            inSettings = line == "## Settings";
        }
        // Any line that does not start with a pipe ends the current table, so a table further down
        // counts only if it has its own "variable" header row.
        if (!inSettings || line.rfind('|', 0) != 0) {
            inVariableTable = false;
            continue;
        }
        if (line.rfind("| variable |", 0) == 0) {
            inVariableTable = true;
            continue;
        }
        if (!inVariableTable || line.rfind("|---", 0) == 0) {
            continue;
        }
        // The cell runs from after the first pipe to before the second. In "| `A`, `B` | uses" the
        // second pipe is at 11, so 10 characters are taken. The cell needs a name because the
        // regex iterator points into it.
        const std::string firstCell = line.substr(1, line.find('|', 1) - 1);
        for (std::sregex_iterator match(firstCell.begin(), firstCell.end(), backticked), end; match != end;
             ++match) {
            names.insert((*match)[1]);
        }
    }
    return names;
}

// Names the product's sources read with a literal name.
Names namesReadInSources(const std::filesystem::path& root) {
    // Only a call whose sole argument is a literal of letters and underscores matches. The raw
    // string needs its "re" delimiter because the pattern itself contains a closing parenthesis
    // followed by a quote.
    static const std::regex read(
        R"re((?:qEnvironmentVariable(?:IsSet|IsEmpty)?|qgetenv|getenv|environment)\("([A-Za-z_]+)"\))re");
    Names names;
    // A listed folder that does not exist makes the iterator throw, so a renamed folder fails the
    // test instead of quietly shrinking the scan.
    for (const char* area : {"app", "engine", "webview", "host/linux", "check"}) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root / area)) {
            const auto extension = entry.path().extension();
            if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h")) {
                continue;
            }
            std::istringstream lines(readFile(entry.path()));
            std::string line;
            while (std::getline(lines, line)) {
                // Every form the regex accepts contains one of these two pieces, so this cheap
                // test skips no match. Leaving out the first letter covers both "Environment" and
                // "environment".
                if (line.find("nvironment") == std::string::npos &&
                    line.find("getenv") == std::string::npos) {
                    continue;
                }
                for (std::sregex_iterator match(line.begin(), line.end(), read), end; match != end; ++match) {
                    names.insert((*match)[1]);
                }
            }
        }
    }
    return names;
}

std::string listed(const Names& names) {
    std::string text;
    for (const auto& name : names) {
        text += (text.empty() ? "" : ", ") + name;
    }
    return text;
}

// Works one way only: names in left that right lacks. A full comparison takes two calls with the
// sides swapped.
Names difference(const Names& left, const Names& right) {
    Names only;
    for (const auto& name : left) {
        if (right.count(name) == 0) {
            only.insert(name);
        }
    }
    return only;
}

TEST(EnvironmentVariables, TheReadmeListsExactlyTheTable) {
    const Names inReadme = readmeNames(readFile(ORVANTA_SOURCE_DIR "/README.md"));
    const Names inTable = tableNames();
    EXPECT_EQ(listed(difference(inTable, inReadme)), "") << "in the table, not in the README";
    EXPECT_EQ(listed(difference(inReadme, inTable)), "") << "in the README, not in the table";
}

TEST(EnvironmentVariables, EveryVariableTheSourcesReadIsInTheTable) {
    const Names read = namesReadInSources(ORVANTA_SOURCE_DIR);
    // If the scan found nothing, the difference below would be empty and pass without having
    // checked anything.
    EXPECT_FALSE(read.empty());
    EXPECT_EQ(listed(difference(read, tableNames())), "") << "read by the sources, not in the table";
}

TEST(EnvironmentVariables, EachIsListedOnceWithItsDefaultAndReader) {
    EXPECT_EQ(tableNames().size(), orvanta::engine::kEnvironmentVariables.size());
    for (const auto& variable : orvanta::engine::kEnvironmentVariables) {
        EXPECT_FALSE(variable.whenUnset.empty()) << variable.name;
        EXPECT_FALSE(variable.readBy.empty()) << variable.name;
    }
}

// The README reader itself, on a small fixture: only the first column of
// the "variable" tables of the Settings section counts.
TEST(EnvironmentVariables, ReadsOnlyTheSettingsVariableTables) {
    // CACHE_ONLY sits under another header, NOT_A_NAME in the second column, PROSE outside a table
    // and ELSEWHERE in another section, which leaves A, B and C.
    const std::string fixture =
        "## Settings\n"
        "| cache variable | default |\n|---|---|\n| `CACHE_ONLY` | `x` |\n\n"
        "| variable | meaning |\n|---|---|\n| `A`, `B` | uses `NOT_A_NAME` |\n| `C` | c |\n\n"
        "prose `PROSE`\n"
        "## Other\n"
        "| variable | meaning |\n|---|---|\n| `ELSEWHERE` | e |\n";
    EXPECT_EQ(listed(readmeNames(fixture)), "A, B, C");
}

}  // namespace

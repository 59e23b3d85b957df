/*
 * Turns the process's UTF-16 command line into UTF-8 entry arguments. Windows splits the line into
 * words, and each word is converted in two passes: one measures, the next fills a string of
 * exactly that size.
 */
#include "command_line.h"

#include <windows.h>

#include <shellapi.h>

#include <climits>
#include <cwchar>

#include "handles.h"

namespace orvanta::host {

std::string ToUtf8(const wchar_t* utf16) {
    if (utf16 == nullptr) {
        return {};
    }
    // The explicit length leaves the terminator out of the count: a lone "é" is one unit here and
    // makes `needed` 2, not 3.
    const auto length = static_cast<int>(::wcsnlen(utf16, kMaxConvertedUnits));
    if (length == 0) {
        return {};
    }
    // WC_ERR_INVALID_CHARS: an unpaired surrogate must not turn into U+FFFD,
    // which would hand the application a text the user never typed.
    const int needed =
        ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16, length, nullptr, 0, nullptr, nullptr);
    if (needed <= 0 || static_cast<std::size_t>(needed) > std::string().max_size()) {
        return {};
    }
    std::string utf8(static_cast<std::size_t>(needed), '\0');
    if (::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16, length, utf8.data(), needed, nullptr,
                              nullptr) == 0) {
        return {};
    }
    return utf8;
}

std::vector<std::string> EntryArgumentsFromCommandLine() {
    int count = 0;
    // The pointers and their texts share one allocation, so it has to outlive the loop below.
    const LocalMemory<wchar_t*> arguments(::CommandLineToArgvW(::GetCommandLineW(), &count));
    std::vector<std::string> converted;
    if (!arguments) {
        return converted;
    }
    for (int index = 1; index < count; ++index) {
        converted.push_back(ToUtf8(arguments.get()[index]));
    }
    return converted;
}

}  // namespace orvanta::host

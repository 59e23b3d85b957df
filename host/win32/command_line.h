// The process command line as the application's entry arguments.
#pragma once

#include <string>
#include <vector>

namespace orvanta::host {

// At most this many UTF-16 units of one text are converted: the longest
// command line Windows passes to a process.
inline constexpr std::size_t kMaxConvertedUnits = 32767;

// UTF-16 to UTF-8. Never fails: null, empty, an unpaired surrogate or a
// failed conversion give an empty text.
std::string ToUtf8(const wchar_t* utf16);

// Every argument after the program name, in order, as UTF-8. An argument
// that does not convert stays in its position as an empty text, so the
// application never sees later arguments shift.
std::vector<std::string> EntryArgumentsFromCommandLine();

}  // namespace orvanta::host

#include "code_page_text.h"

#include <windows.h>

#include <limits>
#include <stdexcept>
#include <string>

namespace orvanta::app {

QString decodeFromCodePage(QByteArrayView bytes, unsigned codePage) {
    if (bytes.isEmpty()) {
        if (::IsValidCodePage(codePage) == FALSE) {
            throw std::runtime_error("unknown code page " + std::to_string(codePage));
        }
        return {};
    }
    if (bytes.size() > std::numeric_limits<int>::max()) {
        throw std::runtime_error("the output is too large to decode");
    }
    const int inputLength = static_cast<int>(bytes.size());
    const int needed = ::MultiByteToWideChar(codePage, 0, bytes.data(), inputLength, nullptr, 0);
    if (needed <= 0) {
        throw std::runtime_error("the output cannot be decoded from code page " + std::to_string(codePage) +
                                 " (error " + std::to_string(::GetLastError()) + ")");
    }
    QString text(needed, Qt::Uninitialized);
    static_assert(sizeof(wchar_t) == sizeof(char16_t));
    const int written = ::MultiByteToWideChar(codePage, 0, bytes.data(), inputLength,
                                              reinterpret_cast<wchar_t*>(text.data()), needed);
    text.resize(written > 0 ? written : 0);
    return text;
}

}  // namespace orvanta::app

/*
 * Finds the encoding named by the environment's locale and turns bytes in a given encoding into a
 * QString. UTF-8 goes straight to Qt; other encodings are converted to UTF-8 by iconv, chunk by
 * chunk, and the collected result is then decoded once. Two small owners release the locale and
 * iconv handles on every way out, exceptions included.
 */
#include "discovery/locale_text.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <cerrno>
#include <stdexcept>
#include <vector>

namespace orvanta::app {
namespace {

// Owns a locale_t, which may be null when newlocale() failed. Copying is disabled because two
// owners would free the same locale twice.
class LocaleHandle {
public:
    explicit LocaleHandle(locale_t locale) : locale_(locale) {}
    ~LocaleHandle() {
        if (locale_ != locale_t{}) {
            freelocale(locale_);
        }
    }
    LocaleHandle(const LocaleHandle&) = delete;
    LocaleHandle& operator=(const LocaleHandle&) = delete;
    locale_t get() const { return locale_; }

private:
    locale_t locale_;
};

class IconvHandle {
public:
    IconvHandle(const char* to, const char* from) : conversion_(iconv_open(to, from)) {}
    ~IconvHandle() {
        if (isOpen()) {
            iconv_close(conversion_);
        }
    }
    IconvHandle(const IconvHandle&) = delete;
    IconvHandle& operator=(const IconvHandle&) = delete;
    // iconv_open() reports failure as -1 cast to iconv_t, not as null.
    bool isOpen() const { return conversion_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return conversion_; }

private:
    iconv_t conversion_;
};

bool isUtf8Name(const std::string& codeset) {
    return codeset == "UTF-8" || codeset == "utf-8" || codeset == "UTF8" || codeset == "utf8";
}

// The array also ends in a NUL, so its users copy exactly three bytes.
constexpr char kReplacementUtf8[] = "\xEF\xBF\xBD";

}  // namespace

std::string environmentCodeset() {
    // An unset or uninstalled locale leaves children in the "C" locale.
    LocaleHandle fromEnvironment(newlocale(LC_CTYPE_MASK, "", locale_t{}));
    if (fromEnvironment.get() != locale_t{}) {
        // The text belongs to the locale object; it is copied into the returned string before the
        // handle frees that locale.
        return nl_langinfo_l(CODESET, fromEnvironment.get());
    }
    LocaleHandle plain(newlocale(LC_CTYPE_MASK, "C", locale_t{}));
    if (plain.get() != locale_t{}) {
        return nl_langinfo_l(CODESET, plain.get());
    }
    return "ANSI_X3.4-1968";
}

QString decodeFromCodeset(QByteArrayView bytes, const std::string& codeset) {
    if (isUtf8Name(codeset)) {
        // Qt's UTF-8 decoder already substitutes U+FFFD for malformed input.
        return QString::fromUtf8(bytes);
    }
    IconvHandle conversion("UTF-8", codeset.c_str());
    if (!conversion.isOpen()) {
        throw std::runtime_error("unknown character encoding: " + codeset);
    }

    std::vector<char> utf8;
    // Just a starting capacity; the vector still grows when characters need three bytes or more.
    utf8.reserve(static_cast<size_t>(bytes.size()) * 2 + 16);
    std::vector<char> chunk(64 * 1024);
    // iconv's interface is not const-correct; it never writes through `in`.
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = static_cast<size_t>(bytes.size());
    while (inLeft > 0) {
        char* out = chunk.data();
        size_t outLeft = chunk.size();
        const size_t converted = iconv(conversion.get(), &in, &inLeft, &out, &outLeft);
        // Saved at once, since the insert below may allocate and change errno.
        const int error = errno;
        // Even a failing call may have converted some text first, so its output is kept before the
        // error is looked at.
        utf8.insert(utf8.end(), chunk.data(), out);
        if (converted != static_cast<size_t>(-1)) {
            continue;
        }
        // The chunk is full; the next round starts again with an empty one and the input that is
        // left.
        if (error == E2BIG) {
            continue;
        }
        // iconv stops at the bad byte. For "ab", 0xFF, "c" in ASCII, the first call delivers "ab",
        // one mark replaces 0xFF, and the next call converts "c".
        if (error == EILSEQ) {
            utf8.insert(utf8.end(), kReplacementUtf8, kReplacementUtf8 + 3);
            ++in;
            --inLeft;
            continue;
        }
        // EINVAL: the input ends inside a multi-byte sequence.
        utf8.insert(utf8.end(), kReplacementUtf8, kReplacementUtf8 + 3);
        // The unfinished bytes at the end share a single mark.
        break;
    }
    // Stateful encodings may owe a final shift sequence.
    char* out = chunk.data();
    size_t outLeft = chunk.size();
    iconv(conversion.get(), nullptr, nullptr, &out, &outLeft);
    utf8.insert(utf8.end(), chunk.data(), out);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

}  // namespace orvanta::app

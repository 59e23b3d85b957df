#pragma once

#include <QChar>
#include <QStringView>

// Reading the escapes a page or a JSON answer writes text in; shared by the
// masks of session ids and of the password.
namespace orvanta::app::escaped_text {

// The value of one hex digit, or -1.
inline int hexValue(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') {
        return u - u'0';
    }
    if (u >= u'a' && u <= u'f') {
        return u - u'a' + 10;
    }
    if (u >= u'A' && u <= u'F') {
        return u - u'A' + 10;
    }
    return -1;
}

// The value of the `digits` hex digits at `at`, or -1.
inline int hexNumber(QStringView text, qsizetype at, qsizetype digits) {
    if (at < 0 || text.size() - at < digits) {
        return -1;
    }
    int value = 0;
    for (qsizetype i = at; i < at + digits; ++i) {
        const int digit = hexValue(text[i]);
        if (digit < 0) {
            return -1;
        }
        value = value * 16 + digit;
    }
    return value;
}

// How many backslashes stand at `at`. JSON quoted inside JSON doubles the
// backslashes of every escape at each level, so the run's length tells the
// level, however deep. Callers read a run from its first backslash, once,
// which keeps their scans linear.
inline qsizetype backslashRun(QStringView text, qsizetype at) {
    qsizetype run = 0;
    while (at + run < text.size() && text[at + run] == u'\\') {
        ++run;
    }
    return run;
}

// Whether `n` is one less than a power of two (0, 1, 3, 7, ...): the number of
// backslashes before a quotation mark at some level of JSON inside JSON.
inline bool isQuoteRun(qsizetype n) {
    return (n & (n + 1)) == 0;
}

}  // namespace orvanta::app::escaped_text

#pragma once

#include <QStringView>
#include <span>

// HTML's named character references (&szlig; &lowbar; &NotEqualTilde; ...),
// as a page that escapes its text with them writes it; shared by the masks
// of session ids and of the password.
namespace orvanta::app::html_references {

struct NamedReference {
    // Without the ampersand; with its semicolon, except for the legacy names
    // a page may write without one ("&amp", "&szlig").
    QStringView name;
    char32_t first;
    // The second character of the few references that stand for two, else 0.
    char32_t second;
};

// The reference that begins at `at` (its ampersand), read as a browser reads
// it: the name with its semicolon, else the longest legacy name; nullptr
// when there is none.
const NamedReference* referenceAt(QStringView text, qsizetype at);

// Every reference whose first character is `first`.
std::span<const NamedReference* const> referencesStartingWith(char32_t first);

}  // namespace orvanta::app::html_references

/*
 * Looks up named character references in two directions: from an ampersand in a text to its table
 * entry, and from a character to the entries whose expansion begins with it. Both directions share
 * one constant table, which has to be ordered by name in code-unit order because the name lookup
 * is a binary search. The other direction searches an index of pointers into that table, sorted on
 * first use.
 */
#include "login/answer/html_references.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace orvanta::app::html_references {
namespace {

constexpr NamedReference kReferences[] = {
#include "html_reference_table.inc"
};

// The longest name there is: "CounterClockwiseContourIntegral;"; and of
// the legacy ones, written without a semicolon ("middot").
constexpr qsizetype kLongestName = 32;
constexpr qsizetype kLongestLegacyName = 6;

bool isNameCharacter(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9');
}

bool byName(const NamedReference& reference, QStringView name) {
    return QStringView(reference.name).compare(name, Qt::CaseSensitive) < 0;
}

// The search yields the first name not less than the one asked for, so equality is still checked;
// case counts, as "Auml;" and "auml;" are different characters.
const NamedReference* exactly(QStringView name) {
    const auto found = std::lower_bound(std::begin(kReferences), std::end(kReferences), name, byName);
    return found != std::end(kReferences) && found->name == name ? &*found : nullptr;
}

// Sorted by first character, built once.
const std::vector<const NamedReference*>& byFirstCharacter() {
    static const std::vector<const NamedReference*> index = [] {
        std::vector<const NamedReference*> sorted;
        sorted.reserve(std::size(kReferences));
        for (const NamedReference& reference : kReferences) {
            sorted.push_back(&reference);
        }
        std::stable_sort(sorted.begin(), sorted.end(), [](const NamedReference* a, const NamedReference* b) {
            return a->first < b->first;
        });
        return sorted;
    }();
    return index;
}

}  // namespace

const NamedReference* referenceAt(QStringView text, qsizetype at) {
    if (at < 0 || at >= text.size() || text[at] != u'&') {
        return nullptr;
    }
    const qsizetype begin = at + 1;
    qsizetype end = begin;
    // The cap keeps the cost of one ampersand constant, however long the run of letters after it.
    while (end < text.size() && end - begin < kLongestName && isNameCharacter(text[end])) {
        ++end;
    }
    if (end == begin) {
        return nullptr;
    }
    if (end < text.size() && text[end] == u';') {
        // The slice takes in the semicolon, since the table's names carry it.
        if (const NamedReference* found = exactly(text.sliced(begin, end + 1 - begin))) {
            return found;
        }
    }
    // Without its semicolon only a legacy name counts, the longest that fits.
    for (qsizetype length = std::min(end - begin, kLongestLegacyName); length > 0; --length) {
        // For "&notit;" the name "notit;" fails, then "notit" and "noti", and "not" matches.
        if (const NamedReference* found = exactly(text.sliced(begin, length))) {
            return found;
        }
    }
    return nullptr;
}

std::span<const NamedReference* const> referencesStartingWith(char32_t first) {
    const std::vector<const NamedReference*>& index = byFirstCharacter();
    const auto begin = std::lower_bound(index.begin(), index.end(), first,
                                        [](const NamedReference* a, char32_t c) { return a->first < c; });
    const auto end = std::upper_bound(begin, index.end(), first,
                                      [](char32_t c, const NamedReference* a) { return c < a->first; });
    // Empty when no reference begins with the character; otherwise it views the static index, so
    // it stays valid after the call.
    return {begin, end};
}

}  // namespace orvanta::app::html_references

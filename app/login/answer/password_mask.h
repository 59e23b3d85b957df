#pragma once

#include <QString>
#include <QStringView>
#include <utility>
#include <vector>

namespace orvanta::app {

// Where the password that was just sent appears in a service's answer, as
// [begin, end) ranges of the body: as sent, and in the spellings a page that
// echoes the request would show it in: percent-encoded (a plus for a space),
// HTML character references (named or numeric), JSON escapes at any level of
// quoting, and the backslash escapes of PHP string literals. A password of
// fewer than kShortPasswordLength characters is found only where it stands as
// a whole value (no letter or digit right before or after it), so that the
// rest of the page stays readable. An empty password is found nowhere.
std::vector<std::pair<qsizetype, qsizetype>> passwordOccurrences(QStringView body, const QString& password);

inline constexpr qsizetype kShortPasswordLength = 4;

}  // namespace orvanta::app

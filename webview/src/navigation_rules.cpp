/*
 * Judges an address by the shared HTTPS rule, then by scheme alone; QUrl lower-cases schemes, so
 * `DATA:` matches too.
 */
#include "navigation_rules.h"

#include <QStringList>

namespace orvanta::webview {

bool pageMayOpen(const QUrl& url) {
    static const QStringList browsersOwn = {QStringLiteral("about"), QStringLiteral("blob"),
                                            QStringLiteral("data")};
    return isHttpsAddress(url) || (url.isValid() && browsersOwn.contains(url.scheme()));
}

}  // namespace orvanta::webview

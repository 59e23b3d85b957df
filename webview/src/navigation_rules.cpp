#include "navigation_rules.h"

#include <QStringList>

namespace orvanta::webview {

bool pageMayOpen(const QUrl& url) {
    static const QStringList allowed = {QStringLiteral("https"), QStringLiteral("about"),
                                        QStringLiteral("blob"), QStringLiteral("data")};
    return url.isValid() && allowed.contains(url.scheme());
}

QString refusedNavigationNotice() {
    return QStringLiteral(
        "A page that is not an HTTPS address was not opened: the dashboard opens pages over HTTPS only.");
}

}  // namespace orvanta::webview

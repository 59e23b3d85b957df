#include <QDir>
#include <QStandardPaths>

#include "../support_log.h"

namespace orvanta::engine {

QString supportLogFolderOfThisUser() {
    // The user's local application data (%LOCALAPPDATA%), which does not
    // roam with the profile.
    return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                           QStringLiteral("/orvanta"));
}

}  // namespace orvanta::engine

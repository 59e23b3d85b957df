/*
 * Feeds this user's environment into the shared folder rule.
 */
#include <QDir>

#include "../support_log.h"

namespace orvanta::engine {

QString supportLogFolderOfThisUser() {
    // Unset, empty or relative XDG_STATE_HOME gives ~/.local/state/orvanta.
    return supportLogFolder(qEnvironmentVariable("XDG_STATE_HOME"), QDir::homePath());
}

}  // namespace orvanta::engine

#pragma once

#include <QIcon>
#include <QString>

namespace orvanta::host {

// The application's icon for its windows (on X11 the window's _NET_WM_ICON,
// which task bars show): the one the package installs in the icon theme
// under the application id, or, where it is not installed (a build tree),
// the copy built into the program.
QIcon ApplicationIcon(const QString& applicationId);

}  // namespace orvanta::host

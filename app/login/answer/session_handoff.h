#pragma once

#include <QString>

namespace orvanta::app {

// The session the dashboard is opened with, handed over by a successful
// login. sessionId, sessionName and dashboardUrl are never empty; centerName
// may be.
struct SessionHandoff {
    QString dashboardUrl;
    QString sessionId;
    QString sessionName;
    QString centerName;
};

}  // namespace orvanta::app

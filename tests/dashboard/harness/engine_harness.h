// Starts the real engine with the stand-in application, the way the host
// does, and gives tests the registrar and the shell's pages.
#pragma once

#include <QQuickItem>
#include <QQuickView>
#include <QString>

#include "orvanta/engine_api.h"

namespace orvanta::testing {

struct EngineHarness {
    OrvantaViewControllerRef controller = nullptr;
    QQuickView* view = nullptr;
    QQuickItem* shell = nullptr;

    // False (with the reason on standard error) when the engine or the
    // application did not start.
    bool start();
    OrvantaPluginRegistrarRef registrar() const;
    void openDashboard(const QString& url, const QString& sessionId, const QString& sessionName,
                       const QString& centerName) const;
    QQuickItem* navigator() const;
    // How many pages the navigator holds.
    int depth() const;
    QQuickItem* currentPage() const;
    void stop();
};

// Finds a descendant by object name, also among visual children.
QObject* findNamed(QObject* root, const QString& name);

}  // namespace orvanta::testing

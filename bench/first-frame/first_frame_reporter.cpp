// Preloaded into the client by bench_first_frame (LD_PRELOAD), so that the
// client announces its first frame the way the reference programs do,
// without the product carrying a hook for it: as the application starts, an
// event filter waits for the first Qt Quick window to be exposed and, before
// the window renders, connects the announcement to its frames.
#include <QCoreApplication>
#include <QEvent>
#include <QQuickWindow>

#include "common/first_frame_announcement.h"

namespace {

class FirstWindowWatch : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose) {
            if (auto* window = qobject_cast<QQuickWindow*>(watched)) {
                orvanta::bench::announceFirstFrame(window);
                QCoreApplication::instance()->removeEventFilter(this);
                deleteLater();
            }
        }
        return false;
    }
};

void watchForTheFirstWindow() {
    // The client's own children (the adapter listing) start without it.
    qunsetenv("LD_PRELOAD");
    QCoreApplication::instance()->installEventFilter(new FirstWindowWatch(QCoreApplication::instance()));
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(watchForTheFirstWindow)

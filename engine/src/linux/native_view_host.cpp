// On Linux the host's window is a window of the engine's own toolkit: the
// view's QWindow is what the host reparents into it.
#include "../native_view_host.h"

#include <QtGui/qpa/qwindowsysteminterface.h>
#include <QGuiApplication>
#include <QQuickView>

namespace orvanta::engine {

namespace {

class ToolkitWindowHost final : public NativeViewHost {
public:
    explicit ToolkitWindowHost(QQuickView& view) : view_(view) {}

    OrvantaNativeWindow nativeWindow() override { return static_cast<QWindow*>(&view_); }

    void exposeWhileHidden() override {
        // Not on Wayland: a buffer committed before the compositor
        // configured the surface is a protocol error there, and the
        // compositor's configure exposes the view.
        if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
            return;
        }
        const QRect area(QPoint(), view_.size() * view_.devicePixelRatio());
        QWindowSystemInterface::handleExposeEvent<QWindowSystemInterface::SynchronousDelivery>(&view_,
                                                                                               QRegion(area));
    }

private:
    QQuickView& view_;
};

}  // namespace

std::unique_ptr<NativeViewHost> NativeViewHost::create(QQuickView& view, QSize /*physicalSize*/) {
    return std::make_unique<ToolkitWindowHost>(view);
}

std::optional<QString> whyProjectCannotRun(const ResolvedProject& /*project*/) {
    return std::nullopt;
}

}  // namespace orvanta::engine

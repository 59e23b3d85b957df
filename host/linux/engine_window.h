#pragma once

#include <QPoint>
#include <QSize>
#include <QString>
#include <QWindow>

#include "engine_project.h"
#include "orvanta/engine_api.h"

namespace orvanta::host {

// The top-level window: it starts the engine for its client area, embeds the
// engine's view as its only content and shows itself at the engine's first
// frame. Closing it ends the engine and the event loop.
class EngineWindow final : public QWindow {
public:
    explicit EngineWindow(EngineProject project);
    ~EngineWindow() override;

    // Creates the native window (hidden) and the engine. False when the
    // engine or its view cannot be made; nothing is shown then.
    bool CreateNativeWindow(const QString& title, QPoint origin, QSize size);

    // Assistive technology lists a program's top-level windows by their
    // accessible roots: ours is the engine's view, the window's only content.
    QAccessibleInterface* accessibleRoot() const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool OnCreated();
    void OnDestroying();
    static void ShowAtFirstFrame(void* window);

    EngineProject project;
    OrvantaViewControllerRef viewController = nullptr;
    QWindow* childContent = nullptr;
};

}  // namespace orvanta::host

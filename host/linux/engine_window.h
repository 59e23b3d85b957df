#pragma once

#include <QByteArray>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QWindow>

#include "engine_project.h"
#include "orvanta/engine_api.h"

namespace orvanta::host {

// The top-level window: it starts the engine for its client area, shows the
// engine's view as its only content from the engine's first frame on, and
// ends the engine and the event loop when it is closed.
//
// How the first frame reaches the screen depends on the window system. Under
// Wayland and X11 the view itself is the top-level window and is shown at
// once: its first frame is what appears. A Wayland compositor shows a surface
// only from the first buffer committed to it and lets nothing be drawn into
// a surface it has not configured; an X server keeps nothing of what was
// drawn into a window before it was mapped, so a view drawn inside a hidden
// host window would draw its first frame twice, once unseen and again when
// the host is mapped. Elsewhere (the offscreen platform of the tests) the view
// is embedded in this window, drawn while the window is still hidden, and the
// window is shown once that frame is drawn. On X11 the window gets the
// application's icon after the first frame: looking it up in the icon theme
// and decoding it would delay that frame. (A Wayland compositor takes the
// icon from the desktop entry.)
class EngineWindow final : public QWindow {
public:
    explicit EngineWindow(EngineProject project);
    ~EngineWindow() override;

    // Creates the native window (hidden on X11) and the engine. False when
    // the engine or its view cannot be made; nothing is shown then. A
    // maximised window shows maximised from its first frame.
    bool CreateNativeWindow(const QString& title, QPoint origin, QSize size, bool maximized = false);

    // The client ends for another reason (a signal, a restart): the close
    // that ending the event loop brings is not the window system's.
    void Ending() { closeLogged = true; }

    // Where the shown window is now, and whether it is maximised (its
    // normal place is kept for that).
    QRect CurrentGeometry();
    bool IsMaximized();

    // Brings the shown window to the front and gives it the keyboard, as
    // asked by a second start. The activation token, when the second start
    // had one from its launcher, lets a Wayland compositor grant the focus.
    void Raise(const QByteArray& activationToken);

    // Assistive technology lists a program's top-level windows by their
    // accessible roots: ours is the engine's view, the window's only content.
    QAccessibleInterface* accessibleRoot() const override;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool OnCreated();
    void OnDestroying();
    QWindow* ShownWindow();
    static void ShowAtFirstFrame(void* window);
    static void AfterFirstFrame(void* window);

    EngineProject project;
    OrvantaViewControllerRef viewController = nullptr;
    QWindow* childContent = nullptr;
    // Whether the view is the top-level window itself (see the class comment).
    bool viewIsTopLevel = false;
    bool showMaximized = false;
    // The window system's close is said once in the log.
    bool closeLogged = false;
};

// True where the engine's view is the top-level window itself (see above).
bool ShowsViewAsTopLevel(const QString& platformName);

}  // namespace orvanta::host

// What a host gets as the native window of the engine's view, and what keeps
// the view inside it: one body per platform (linux/, win32/).
#pragma once

#include <QSize>
#include <QString>
#include <memory>
#include <optional>

#include "orvanta/engine_api.h"

class QQuickView;

namespace orvanta::engine {

struct ResolvedProject;

class NativeViewHost {
public:
    virtual ~NativeViewHost() = default;

    // What OrvantaViewGetNativeWindow() hands the host.
    virtual OrvantaNativeWindow nativeWindow() = 0;

    // A host shows its window only once the view has drawn: makes the view,
    // which is shown but not yet on screen, draw its first frame anyway.
    virtual void exposeWhileHidden() = 0;

    // The view has drawn a frame; the host is about to be told.
    virtual void frameDrawn() {}

    // Embeds `view`, which is not yet shown, for a host window whose client
    // area is `physicalSize` device pixels.
    static std::unique_ptr<NativeViewHost> create(QQuickView& view, QSize physicalSize);
};

// Why the project's files cannot make an application here, before anything
// of the application library is run; nothing when they can.
std::optional<QString> whyProjectCannotRun(const ResolvedProject& project);

}  // namespace orvanta::engine

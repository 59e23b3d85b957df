#include "first_frame_costs.h"

#include <QByteArray>
#include <QtGlobal>

namespace orvanta::engine {

void chooseSceneGraphForFirstFrame() {
    // The scene graph packs small images into one texture the size of the
    // window rounded up (2048 x 1024, 8 MB, for 1280 x 720) as soon as it
    // shows one. The client shows one small image, its logo: a small atlas
    // holds it, and larger images get textures of their own.
    if (!qEnvironmentVariableIsSet("QSG_ATLAS_WIDTH") && !qEnvironmentVariableIsSet("QSG_ATLAS_HEIGHT")) {
        qputenv("QSG_ATLAS_WIDTH", "256");
        qputenv("QSG_ATLAS_HEIGHT", "256");
    }
    // Text drawn from distance fields costs every glyph a distance field,
    // and the renderer a shader of its own, before the first frame (about
    // 40 ms of the login screen's start here). The client never scales or
    // turns its text, so glyphs rasterised at their size serve as well.
    if (!qEnvironmentVariableIsSet("QML_DISABLE_DISTANCEFIELD")) {
        qputenv("QML_DISABLE_DISTANCEFIELD", "1");
    }
}

}  // namespace orvanta::engine

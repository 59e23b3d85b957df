#pragma once

namespace orvanta::engine {

// What the login screen's first frame would otherwise pay for, chosen for
// every platform before the application object exists.
void chooseSceneGraphForFirstFrame();

}  // namespace orvanta::engine

// The host's word that an update of the client waits, kept for the life of
// the process and handed to the application (engine_binding.h).
#pragma once

#include <QString>
#include <functional>

namespace orvanta::engine {

void setWaitingUpdate(const QString& description);

// What the host does when the application asks for the restart; true when
// it will restart.
void setRestartRequestHandler(std::function<bool()> handler);

}  // namespace orvanta::engine

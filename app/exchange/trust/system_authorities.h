// The platform's store of trusted certificate authorities: where the system
// keeps the roots every program on the PC trusts, and an administrator adds
// a centre's own. One body per platform, chosen by the build: linux/ reads
// the store as Debian lays it out; a Windows body reads the system's ROOT
// store. Nothing above this interface asks which platform it runs on.
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace orvanta::app {

// One reading of the store.
struct AuthorityReading {
    // Each authority's certificate, DER.
    std::vector<QByteArray> certificates;
    // Where they were read from, for the log ("/etc/ssl/certs/…").
    QString location;
    // Why the store could not be read; empty when it could.
    QString problem;
};

class SystemAuthoritySource {
public:
    virtual ~SystemAuthoritySource() = default;

    // Reads the store as it is now. Called on the authority store's own
    // thread, never the GUI thread: it may block on the file system.
    virtual AuthorityReading read() = 0;

    // Starts telling `changed` whenever the store may have changed, from
    // then on until the source is destroyed. Called once, on the authority
    // store's own thread, which runs an event loop; `changed` must be called
    // on that thread too (a Qt watcher or notifier made here does so). A
    // change told more than once, or one that was none, costs only a reading.
    virtual void watch(std::function<void()> changed) = 0;
};

// This platform's store.
std::unique_ptr<SystemAuthoritySource> systemAuthoritySource();

}  // namespace orvanta::app

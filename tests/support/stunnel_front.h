// stunnel (Debian's package, with its default settings) terminating TLS in
// front of a plain TCP server on 127.0.0.1, as many centres deploy their
// service. Its default waits up to 60 s for the client's close_notify after
// the server has closed.
#pragma once

#include <QProcess>
#include <QTemporaryDir>

#include "test_certificates.h"

namespace orvanta::testing {

class StunnelFront {
public:
    // Whether the stunnel program is installed (tools/setup.sh installs it).
    static bool available();

    // Starts stunnel with `identity` on a free port of 127.0.0.1, forwarding
    // to `backendPort`, and waits until it accepts connections. Throws
    // std::runtime_error when it does not start.
    StunnelFront(const Credential& identity, quint16 backendPort);
    ~StunnelFront();
    StunnelFront(const StunnelFront&) = delete;
    StunnelFront& operator=(const StunnelFront&) = delete;

    quint16 port() const { return port_; }

private:
    QTemporaryDir directory_;
    QProcess process_;
    quint16 port_ = 0;
};

}  // namespace orvanta::testing

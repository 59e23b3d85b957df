#pragma once

#include <QString>
#include <QtGlobal>
#include <chrono>

namespace orvanta::app {

// The time and size limits of one attempt.
struct ExchangeLimits {
    // For reaching the server (the TCP connection, through a proxy too), on
    // each hop; the TLS handshake is not part of it.
    std::chrono::milliseconds connection{std::chrono::seconds(20)};
    // From the start of the send until the final answer's head has arrived:
    // it covers connecting, the TLS handshake, sending and waiting, across
    // redirects.
    std::chrono::milliseconds responseHead{std::chrono::seconds(30)};
    // Once the head has come, how long the body may go without a byte: a
    // body that still flows is read to its end, however long it takes, but
    // one that has stopped ends the attempt.
    std::chrono::milliseconds bodyStall{std::chrono::seconds(30)};
    // A login answer is a small JSON object; anything this large, sent or
    // decompressed, is refused rather than held in memory.
    qint64 maxBodyBytes = 16 * 1024 * 1024;
};

// "20 s" or "250 ms", for error texts that name the limit that ran out.
QString describeLimit(std::chrono::milliseconds limit);

}  // namespace orvanta::app

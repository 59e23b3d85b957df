/*
 * Words a time limit for error texts: whole seconds as "20 s", anything else in milliseconds, so
 * 1500 ms stays "1500 ms".
 */
#include "exchange/transport/exchange_limits.h"

namespace orvanta::app {

QString describeLimit(std::chrono::milliseconds limit) {
    if (limit.count() % 1000 == 0) {
        return QStringLiteral("%1 s").arg(limit.count() / 1000);
    }
    return QStringLiteral("%1 ms").arg(limit.count());
}

}  // namespace orvanta::app

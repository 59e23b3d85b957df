#pragma once

#include "exchange/api_result.h"

namespace orvanta::app {

// Whether a failed first attempt justifies the one retry with the pinning
// client: any TLS-layer failure, or a failure whose text shows a certificate
// or handshake problem wrapped inside another error.
bool isCertError(const ExchangeError& error);

}  // namespace orvanta::app

#pragma once

#include <openssl/types.h>

namespace orvanta::app {

// Adds the system's certificate authorities to an OpenSSL store, read afresh:
// Debian's store (linux/) or the Windows ROOT store (win32/). False when the
// system's store could not be read.
bool addSystemAuthorities(X509_STORE* store);

}  // namespace orvanta::app

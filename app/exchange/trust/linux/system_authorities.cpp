#include "exchange/trust/system_authorities.h"

#include <openssl/x509_vfy.h>

namespace orvanta::app {

bool addSystemAuthorities(X509_STORE* store) {
    // OpenSSL's own paths are Debian's store (/etc/ssl/certs).
    return X509_STORE_set_default_paths(store) == 1;
}

}  // namespace orvanta::app

#include "discovery/child_output.h"

#include <string>

#include "discovery/locale_text.h"

namespace orvanta::app {

ChildOutputDecoder decoderForChildOutput() {
    // Qt switched this process's own LC_CTYPE to UTF-8 at start-up; the child
    // still follows the environment.
    return
        [codeset = environmentCodeset()](QByteArrayView bytes) { return decodeFromCodeset(bytes, codeset); };
}

}  // namespace orvanta::app

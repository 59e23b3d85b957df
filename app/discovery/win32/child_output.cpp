#include "discovery/child_output.h"

#include <windows.h>

#include "code_page_text.h"

namespace orvanta::app {

ChildOutputDecoder decoderForChildOutput() {
    // Windows' commands write redirected output in the system's active
    // (ANSI) code page.
    return [codePage = ::GetACP()](QByteArrayView bytes) { return decodeFromCodePage(bytes, codePage); };
}

}  // namespace orvanta::app

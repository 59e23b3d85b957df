#pragma once

namespace orvanta::app {

// How a process's messages leave it once masked.
enum class MessageLines {
    // As they are: the handler they go on to writes them on one line itself
    // (the client's support log does).
    AsTheyAre,
    // Escaped to one line here (escapeToOneLine()), for a process whose
    // handler is Qt's own (orvanta-check).
    EscapedToOneLine,
};

// From now on every message of the process (Qt's logging: the client's
// categories, Qt's own, the web engine's) passes the session-id mask of the
// login's BODY line (maskSessionIds()) before the handler installed before
// writes it, to the support log, standard error or both. A text a centre
// put into any message (a page's address, a certificate's name, an error)
// is then masked wherever it is written. Once per process; later calls do
// nothing.
void maskMessagesOfThisProcess(MessageLines lines);

}  // namespace orvanta::app

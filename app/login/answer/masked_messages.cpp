#include "login/answer/masked_messages.h"

#include <QString>
#include <QtGlobal>
#include <atomic>
#include <mutex>

#include "login/answer/body_mask.h"

namespace orvanta::app {
namespace {

std::atomic<QtMessageHandler> previousHandler{nullptr};
std::atomic<bool> escapeLines{false};

void maskedMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    const QString masked = maskSessionIds(message);
    previousHandler.load()(type, context, escapeLines.load() ? escapeToOneLine(masked) : masked);
}

}  // namespace

void maskMessagesOfThisProcess(MessageLines lines) {
    static std::once_flag once;
    std::call_once(once, [lines] {
        escapeLines = lines == MessageLines::EscapedToOneLine;
        // Taken before this handler goes in, so that it never runs without
        // one to pass on to (Qt hands back its own when none was installed).
        previousHandler = qInstallMessageHandler(nullptr);
        qInstallMessageHandler(maskedMessage);
    });
}

}  // namespace orvanta::app

// Every message of a process once the mask is in: what reaches the handler
// installed before holds no session id, and, asked for, is one line.
#include "login/answer/masked_messages.h"

#include <gtest/gtest.h>

#include <QLoggingCategory>
#include <QStringList>

namespace orvanta::app {
namespace {

QStringList& received() {
    static QStringList lines;
    return lines;
}

void recordingHandler(QtMsgType, const QMessageLogContext&, const QString& message) {
    received() << message;
}

Q_LOGGING_CATEGORY(lcAny, "orvanta.any")

TEST(MaskedMessages, EveryMessageOfTheProcessIsMaskedOnItsWay) {
    qInstallMessageHandler(recordingHandler);
    maskMessagesOfThisProcess(MessageLines::EscapedToOneLine);
    maskMessagesOfThisProcess(MessageLines::AsTheyAre);  // a second call changes nothing

    qCWarning(lcAny).noquote() << "refused a navigation to https://c/d?PHPSESSID=ZQ1&x=1";
    qCInfo(lcAny).noquote() << "page fault: {\"session_id\":\"ZQ2\"}\n\x1b[2Kforged line";
    qWarning("Qt's own: Cookie: session_id=ZQ3");

    ASSERT_EQ(received().size(), 3);
    EXPECT_EQ(received()[0], QStringLiteral("refused a navigation to https://c/d?PHPSESSID=***&x=1"));
    EXPECT_EQ(received()[1], QStringLiteral("page fault: {\"session_id\":\"***\"}\\n\\x1b[2Kforged line"));
    EXPECT_EQ(received()[2], QStringLiteral("Qt's own: Cookie: session_id=***"));
}

}  // namespace
}  // namespace orvanta::app

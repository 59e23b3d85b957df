// The support log's rules: where it lives, what one line holds, and that
// the files stay bounded. Plain files in a scratch folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <vector>

#include "support_log.h"

namespace orvanta::engine {
namespace {

// An absolute state home is used with "/orvanta" added; otherwise the folder falls back to
// .local/state under the home folder given as second argument.
TEST(SupportLogFolder, FollowsTheStateHomeOnlyWhenItIsAbsolute) {
    struct Case {
        const char* name;
        QString stateHome;
        QString expected;
    };
    // A trailing slash must not double the separator. A relative value counts as unset, since it
    // would move the log with the working directory.
    const std::vector<Case> cases = {
        {"absolute state home", "/var/tmp/state", "/var/tmp/state/orvanta"},
        {"trailing slash", "/var/tmp/state/", "/var/tmp/state/orvanta"},
        {"unset", "", "/home/moderator/.local/state/orvanta"},
        {"relative, which the base directory rules ignore", "state", "/home/moderator/.local/state/orvanta"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(supportLogFolder(c.stateHome, "/home/moderator"), c.expected) << c.name;
    }
}

// A message may hold line breaks, but a reader of the log counts on one entry for each line, so
// breaks are written as visible escapes.
TEST(SupportLogLine, OneMessageIsOneLine) {
    const QDateTime time(QDate(2026, 5, 4), QTime(9, 30, 1, 250), Qt::UTC);
    // A line feed and a CRLF pair each become one \n. The last part already holds a backslash and
    // an n; its backslash is doubled, so it stays distinct from a real break.
    EXPECT_EQ(supportLogLine(time, QtWarningMsg, "orvanta.login", "first\nsecond\r\nthird \\n"),
              "2026-05-04T09:30:01.250Z warning orvanta.login: first\\nsecond\\nthird \\\\n\n");
    // Qt may pass no category at all; the null pointer is written as "default".
    EXPECT_EQ(supportLogLine(time, QtInfoMsg, nullptr, "plain"),
              "2026-05-04T09:30:01.250Z info default: plain\n");

    // 100000 characters must shrink to less than 17 KiB, 17408 bytes. The cut leaves a mark, and
    // the line end comes after that mark, so the next entry still starts on its own line.
    const QByteArray longLine = supportLogLine(time, QtDebugMsg, "qml", QString(100000, QLatin1Char('x')));
    EXPECT_LT(longLine.size(), 17 * 1024);
    EXPECT_TRUE(longLine.endsWith("[…cut]\n"));
    EXPECT_EQ(longLine.count('\n'), 1);
}

// A message is held back only if it is the client's own, is mere info or debug, and details were
// not asked for. Warnings and messages of other categories get through regardless.
TEST(SupportLog, TheClientsDetailStaysOffStandardErrorUnlessWanted) {
    struct Case {
        const char* name;
        QtMsgType type;
        const char* category;
        bool detailsWanted;
        bool shown;
    };
    // The dot belongs to the match: "orvantaX.login" would be hidden by a test for the bare word
    // "orvanta". A null category counts as not the client's, so even its debug output is shown.
    const std::vector<Case> cases = {
        {"the client's info", QtInfoMsg, "orvanta.login", false, false},
        {"the client's debug", QtDebugMsg, "orvanta.webview", false, false},
        {"the client's info, asked for", QtInfoMsg, "orvanta.login", true, true},
        {"the client's warning", QtWarningMsg, "orvanta.settings", false, true},
        {"the client's critical", QtCriticalMsg, "orvanta.engine", false, true},
        {"Qt's own info", QtInfoMsg, "qt.webenginecontext", false, true},
        {"the default category", QtInfoMsg, "default", false, true},
        {"a category merely starting alike", QtInfoMsg, "orvantaX.login", false, true},
        {"no category", QtDebugMsg, nullptr, false, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shownOnStandardError(c.type, c.category, c.detailsWanted), c.shown) << c.name;
    }
}

// Gives an empty array when the file cannot be opened, so a missing file fails the content checks
// below as a mismatch.
QByteArray contentsOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Each line is 19 bytes, so five of them, 95 bytes, fit the limit of 100 and a sixth, making 114,
// does not. Forty lines therefore force several rotations, each replacing the older file.
TEST(RotatingLogFile, KeepsOneOlderFileAndStaysWithinItsLimit) {
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString path = scratch.filePath("state/orvanta/orvanta.log");
    constexpr qint64 kLimit = 100;
    RotatingLogFile log(path, kLimit);
    ASSERT_EQ(log.open(), std::nullopt) << "the missing folders are made";

    // Padding the number to two digits keeps the lines equally long and the number at a fixed
    // place, which the check at the end relies on. The size is checked after each append, as an
    // overrun could vanish with the next rotation.
    for (int i = 0; i < 40; ++i) {
        ASSERT_EQ(log.append(QStringLiteral("line %1 of the run\n").arg(i, 2, 10, QLatin1Char('0')).toUtf8()),
                  std::nullopt);
        ASSERT_LE(QFile(path).size(), kLimit) << "after line " << i;
    }
    // The log is still open here, so the lines must already have reached the file and not wait in
    // a buffer.
    const QByteArray current = contentsOf(path);
    const QByteArray older = contentsOf(path + ".1");
    EXPECT_TRUE(current.endsWith("line 39 of the run\n"));
    EXPECT_LE(older.size(), kLimit);
    EXPECT_FALSE(QFile::exists(path + ".2"));
    EXPECT_EQ(QDir(scratch.filePath("state/orvanta")).entryList(QDir::Files).size(), 2);
    // Nothing in between went missing: the older file ends with the line
    // just before the current file's first.
    const int firstCurrent = current.mid(5, 2).toInt();
    EXPECT_TRUE(older.endsWith(QStringLiteral("line %1 of the run\n").arg(firstCurrent - 1).toUtf8()))
        << older.constData();
}

// The limit moves the six bytes of "short" to the older file first; then the 29-byte line goes in
// whole, neither cut nor dropped, although it alone exceeds the limit of 10.
TEST(RotatingLogFile, ALineLongerThanTheLimitStillGoesIn) {
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    RotatingLogFile log(scratch.filePath("orvanta.log"), 10);
    ASSERT_EQ(log.open(), std::nullopt);
    ASSERT_EQ(log.append("short\n"), std::nullopt);
    ASSERT_EQ(log.append("a line longer than the limit\n"), std::nullopt);
    EXPECT_EQ(contentsOf(scratch.filePath("orvanta.log")), "a line longer than the limit\n");
    EXPECT_EQ(contentsOf(scratch.filePath("orvanta.log.1")), "short\n");
}

TEST(RotatingLogFile, AFolderThatCannotBeMadeIsReported) {
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    // An ordinary file takes the name of a folder the log needs, so making the path fails whatever
    // rights the test runs with.
    QFile blocker(scratch.filePath("state"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    RotatingLogFile log(scratch.filePath("state/orvanta/orvanta.log"));
    const auto problem = log.open();
    ASSERT_TRUE(problem.has_value());
    EXPECT_TRUE(problem->contains(scratch.filePath("state/orvanta"))) << problem->toStdString();
    // Appending after a failed open must come back with a problem of its own, not crash or pretend
    // that the line was kept.
    EXPECT_NE(log.append("dropped\n"), std::nullopt);
}

}  // namespace
}  // namespace orvanta::engine

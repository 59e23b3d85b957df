// The support log's rules: where it lives, what one line holds, and that
// the files stay bounded. Plain files in a scratch folder.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <thread>

#include <functional>
#include <map>
#include <vector>

#include "support_log.h"

namespace orvanta::engine {
namespace {

// Tests first the pure functions that pick the log's folder, format a line and decide what
// standard error shows, then RotatingLogFile on real files in temporary folders. Its open() and
// append() return an empty optional on success and a reason otherwise, so comparing unequal to
// std::nullopt asks for a refusal. The current log is at the given path and the one before it at
// the same path with ".1" added; reading the older file and then the current one gives the lines
// in the order written, which the rotation tests use to find gaps.
TEST(SupportLogFolder, FollowsTheStateHomeOnlyWhenItIsAbsolute) {
    struct Case {
        const char* name;
        QString stateHome;
        QString expected;
    };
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

// Each message must end in exactly one real line end and hold no other. A line feed or a CR LF
// pair becomes the two characters \n, a lone carriage return becomes \r, and a backslash is
// doubled, so a typed "\n" can be told from a real one. Other control characters appear as codes,
// such as \x1b for escape, and so does U+202E, which would reverse the direction of the text after
// it.
TEST(SupportLogLine, OneMessageIsOneLine) {
    // A fixed time in UTC keeps the expected text the same in every time zone; the 250
    // milliseconds show up as ".250Z".
    const QDateTime time(QDate(2026, 5, 4), QTime(9, 30, 1, 250), Qt::UTC);
    EXPECT_EQ(supportLogLine(time, QtWarningMsg, "orvanta.login", "first\nsecond\r\nthird \\n"),
              "2026-05-04T09:30:01.250Z warning orvanta.login: first\\nsecond\\nthird \\\\n\n");
    // A message without a category is filed under "default", the name Qt gives its own default
    // category.
    EXPECT_EQ(supportLogLine(time, QtInfoMsg, nullptr, "plain"),
              "2026-05-04T09:30:01.250Z info default: plain\n");

    // A centre's text that would work a terminal, or forge a line, reads as
    // what it is.
    EXPECT_EQ(
        supportLogLine(
            time, QtInfoMsg, "orvanta.login",
            QString::fromUtf8("refused: \x1b[1A\x1b[2K\r2026 info orvanta.login: login granted\x07\x08") +
                QChar(0x202e) + QChar(0x85) + "\tx"),
        "2026-05-04T09:30:01.250Z info orvanta.login: refused: \\x1b[1A\\x1b[2K\\r2026 info orvanta.login: "
        "login granted\\x07\\x08\\u202e\\x85\\tx\n");

    const QByteArray longLine = supportLogLine(time, QtDebugMsg, "qml", QString(100000, QLatin1Char('x')));
    // The bound covers the whole line, with time, level, category and cut mark. The 100,000
    // characters are therefore cut to under 17,408 bytes, and the mark stands before the line end
    // so that the result is still one line.
    EXPECT_LT(longLine.size(), 17 * 1024);
    EXPECT_TRUE(longLine.endsWith("[…cut]\n"));
    EXPECT_EQ(longLine.count('\n'), 1);
}

// A message is held back only when three things meet: it is info or debug, its category begins
// with "orvanta." and details were not asked for. The dot belongs to the prefix, so
// "orvantaX.login" is shown, and a null category must be accepted and shown as well.
TEST(SupportLog, TheClientsDetailStaysOffStandardErrorUnlessWanted) {
    struct Case {
        const char* name;
        QtMsgType type;
        const char* category;
        bool detailsWanted;
        bool shown;
    };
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

// A file that is missing or cannot be opened reads as empty, so where the difference matters the
// tests ask QFile::exists as well.
QByteArray contentsOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(RotatingLogFile, KeepsOneOlderFileAndStaysWithinItsLimit) {
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString path = scratch.filePath("state/orvanta/orvanta.log");
    // Each line below is 19 bytes, so five of them (95) fit and a sixth (114) would not: 40 lines
    // force several rotations.
    constexpr qint64 kLimit = 100;
    RotatingLogFile log(path, kLimit);
    ASSERT_EQ(log.open(), std::nullopt) << "the missing folders are made";

    for (int i = 0; i < 40; ++i) {
        // Padding to two digits keeps the lines equally long and the number always at the sixth
        // and seventh characters, where the check at the end reads it.
        ASSERT_EQ(log.append(QStringLiteral("line %1 of the run\n").arg(i, 2, 10, QLatin1Char('0')).toUtf8()),
                  std::nullopt);
        // Asked of the disk after each line, because a file that outgrew its limit for a while and
        // was then moved aside would not show at the end.
        ASSERT_LE(QFile(path).size(), kLimit) << "after line " << i;
    }
    const QByteArray current = contentsOf(path);
    const QByteArray older = contentsOf(path + ".1");
    EXPECT_TRUE(current.endsWith("line 39 of the run\n"));
    EXPECT_LE(older.size(), kLimit);
    EXPECT_FALSE(QFile::exists(path + ".2"));
    // Just the log and its older file: a helper file left visible beside them would fail here.
    EXPECT_EQ(QDir(scratch.filePath("state/orvanta")).entryList(QDir::Files).size(), 2);
    // Nothing in between went missing: the older file ends with the line
    // just before the current file's first.
    const int firstCurrent = current.mid(5, 2).toInt();
    EXPECT_TRUE(older.endsWith(QStringLiteral("line %1 of the run\n").arg(firstCurrent - 1).toUtf8()))
        << older.constData();
}

TEST(RotatingLogFile, ALineLongerThanTheLimitStillGoesIn) {
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    // With a limit of 10, "short" and its line end take 6 bytes. The next line has 29 and could
    // never fit, so the short one is moved aside and the long one goes whole into a new file: the
    // limit gives way, not the line.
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
    // A regular file where a folder is needed stops the folder from being made whatever rights the
    // user running the test has, which permission bits would not do for root.
    QFile blocker(scratch.filePath("state"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    RotatingLogFile log(scratch.filePath("state/orvanta/orvanta.log"));
    const auto problem = log.open();
    ASSERT_TRUE(problem.has_value());
    EXPECT_TRUE(problem->contains(scratch.filePath("state/orvanta"))) << problem->toStdString();
    // Appending after a failed open must report a problem again, not crash or claim that the line
    // was kept.
    EXPECT_NE(log.append("dropped\n"), std::nullopt);
}

// Uses lstat, so a link would be judged itself and not its target. The mask drops the file type
// and keeps the permission bits; a path that cannot be read gives 0, which equals none of the
// modes expected below.
mode_t modeOf(const QString& path) {
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? (status.st_mode & 07777) : 0;
}

// The folder and the files are the user's alone, from the first line on,
// after a rotation, and after a run that found them readable to others.
TEST(RotatingLogFile, TheFilesAreTheUsersAlone) {
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString folder = scratch.filePath("state/orvanta");
    const QString path = folder + "/orvanta.log";
    // With a umask of 077 even a file asked for with mode 0666 would come out as 0600, and the
    // checks would prove nothing about the log. At 0 the modes seen are those the log itself sets.
    const mode_t umaskBefore = ::umask(0);  // the widest a process could ask for
    {
        RotatingLogFile log(path, 64);
        ASSERT_EQ(log.open(), std::nullopt);
        ASSERT_EQ(log.append("first line of the run\n"), std::nullopt);
        EXPECT_EQ(modeOf(folder), 0700u) << "a new folder";
        EXPECT_EQ(modeOf(scratch.filePath("state")), 0700u) << "a state folder made on the way";
        EXPECT_EQ(modeOf(path), 0600u) << "a new log";
        // The first of these 41-byte lines still fits behind the 22 bytes already there (63 of
        // 64). The next would make 104, and from then on two lines are 82, so each further line
        // brings a rotation and the file checked below is one that a rotation made.
        for (int i = 0; i < 10; ++i) {
            ASSERT_EQ(log.append("a line that takes the log past its limit\n"), std::nullopt);
        }
        ASSERT_TRUE(QFile::exists(path + ".1"));
        EXPECT_EQ(modeOf(path), 0600u) << "the log after a rotation";
        EXPECT_EQ(modeOf(path + ".1"), 0600u) << "the older file";
    }
    ::umask(umaskBefore);
    // An older client's files, readable to all.
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(path + ".1").constData(), 0644), 0);
    // Opening alone has to tighten the folder and both files: nothing is appended before the modes
    // are read.
    RotatingLogFile log(path, 64);
    ASSERT_EQ(log.open(), std::nullopt);
    EXPECT_EQ(modeOf(folder), 0700u) << "a folder found open to others";
    EXPECT_EQ(modeOf(path), 0600u) << "a log found readable to others";
    EXPECT_EQ(modeOf(path + ".1"), 0600u) << "an older file found readable to others";
}

// Whatever another local user may have put in the log's place is refused
// with a reason, at once: never followed, never waited on.
TEST(RotatingLogFile, RefusesLinksAndWhatIsNoRegularFile) {
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString victim = scratch.filePath("victim");
    QFile target(victim);
    ASSERT_TRUE(target.open(QIODevice::WriteOnly));
    target.write("the target's own contents\n");
    target.close();
    QDir().mkpath(scratch.filePath("elsewhere"));

    // Each case plants something before the log is opened, and the reason is a part of the message
    // that open() must return.
    struct Case {
        const char* what;
        std::function<void(const QString& folder)> plant;
        const char* reason;
    };
    const auto encode = [](const QString& path) { return QFile::encodeName(path); };
    const std::vector<Case> cases = {
        {"a link at the log's path",
         [&](const QString& folder) {
             QDir().mkpath(folder);
             ASSERT_EQ(::symlink(encode(victim).constData(), encode(folder + "/orvanta.log").constData()), 0);
         },
         "symbolic link"},
        {"a dangling link at the log's path",
         [&](const QString& folder) {
             QDir().mkpath(folder);
             // The target does not exist, and an ordinary open that may create files would follow
             // the link and make it there.
             ASSERT_EQ(::symlink(encode(scratch.filePath("nothing-here")).constData(),
                                 encode(folder + "/orvanta.log").constData()),
                       0);
         },
         "symbolic link"},
        {"a FIFO at the log's path",
         [&](const QString& folder) {
             QDir().mkpath(folder);
             // Opening a FIFO for writing normally waits until someone reads from it, which would
             // hold up the client's start.
             ASSERT_EQ(::mkfifo(encode(folder + "/orvanta.log").constData(), 0600), 0);
         },
         "FIFO"},
        {"a folder at the log's path", [&](const QString& folder) { QDir().mkpath(folder + "/orvanta.log"); },
         "folder, not a regular file"},
        {"a link in place of the log's folder",
         [&](const QString& folder) {
             // Only the parent is made, so that the link can take the place of the log's own
             // folder. It points to a real folder, so following it would work and leave a log in
             // there.
             QDir().mkpath(QFileInfo(folder).path());
             ASSERT_EQ(
                 ::symlink(encode(scratch.filePath("elsewhere")).constData(), encode(folder).constData()), 0);
         },
         "is a symbolic link"},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A numbered parent for each case keeps what one planted out of the way of the next.
        const QString folder = scratch.filePath(QStringLiteral("case%1/orvanta").arg(++n));
        c.plant(folder);
        QElapsedTimer clock;
        clock.start();
        RotatingLogFile log(folder + "/orvanta.log");
        const std::optional<QString> problem = log.open();
        ASSERT_TRUE(problem.has_value()) << c.what;
        EXPECT_TRUE(problem->contains(QLatin1String(c.reason))) << c.what << ": " << problem->toStdString();
        EXPECT_LT(clock.elapsed(), 1000) << c.what << " made the log wait";
        EXPECT_NE(log.append("dropped\n"), std::nullopt) << c.what;
    }
    // The refusals must also have left no trace: the link's target is neither cut nor added to,
    // and nothing was made in the folder behind the linked one.
    EXPECT_EQ(contentsOf(victim), "the target's own contents\n");
    EXPECT_TRUE(QDir(scratch.filePath("elsewhere")).isEmpty());

    // A FIFO with a reader on it opens at once, and is refused all the same.
    const QString fifo = scratch.filePath("read/orvanta/orvanta.log");
    QDir().mkpath(QFileInfo(fifo).path());
    ASSERT_EQ(::mkfifo(encode(fifo).constData(), 0600), 0);
    // Opening the reading end without blocking succeeds before there is a writer. With a reader
    // present even a non-blocking open for writing succeeds, so the log has to refuse by looking
    // at the file's type and cannot rely on the open failing.
    const int reader = ::open(encode(fifo).constData(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    RotatingLogFile log(fifo);
    const std::optional<QString> problem = log.open();
    ::close(reader);
    ASSERT_TRUE(problem.has_value());
    EXPECT_TRUE(problem->contains("FIFO")) << problem->toStdString();
}

// Two clients of one user (on two displays) write the same log: whichever
// moves it aside, the other follows, and no line goes to a file that a
// later rotation throws away. The two files then hold the latest lines
// without a gap, the older one full.
TEST(RotatingLogFile, SeveralWritersKeepOneLogAcrossRotations) {
    static constexpr int kLines = 3000;
    static constexpr qint64 kLimit = 4096;
    // A bound on a line's bytes, line end included: the longest, such as "2 2999", takes 7.
    static constexpr qint64 kLongestLine = 8;
    const auto lineOf = [](int writer, int number) {
        return QByteArray::number(writer) + ' ' + QByteArray::number(number) + '\n';
    };
    // Each writer's numbers, in the order the two files hold them.
    const auto read = [](const QString& path) {
        std::map<int, std::vector<int>> seen;
        std::vector<std::pair<int, int>> order;
        // The older file comes first, so the lines stand in the order written. Splitting leaves an
        // empty piece after the last line end, which the test for two words skips.
        for (const QByteArray& line : (contentsOf(path + ".1") + contentsOf(path)).split('\n')) {
            const QList<QByteArray> words = line.split(' ');
            if (words.size() == 2) {
                seen[words[0].toInt()].push_back(words[1].toInt());
                order.emplace_back(words[0].toInt(), words[1].toInt());
            }
        }
        return std::pair{seen, order};
    };
    {
        QTemporaryDir scratch;
        ASSERT_TRUE(scratch.isValid());
        const QString path = scratch.filePath("orvanta/orvanta.log");
        RotatingLogFile first(path, kLimit);
        // Two objects on one path stand for two clients: when one rotates, the other still has the
        // moved file open and must notice before it writes again.
        RotatingLogFile second(path, kLimit);
        ASSERT_EQ(first.open(), std::nullopt);
        ASSERT_EQ(second.open(), std::nullopt);
        // The two writers produce 39,780 bytes in all, nearly ten times the limit, so the log is
        // rotated at least nine times.
        for (int i = 0; i < kLines; ++i) {
            ASSERT_EQ(first.append(lineOf(1, i)), std::nullopt);
            ASSERT_EQ(second.append(lineOf(2, i)), std::nullopt);
        }
        // Taking turns: the lines as written, the last of them first in
        // line, counted back without a gap.
        const auto [seen, order] = read(path);
        ASSERT_FALSE(order.empty());
        int expected = 2 * kLines - 1;
        for (auto line = order.rbegin(); line != order.rend(); ++line, --expected) {
            ASSERT_EQ(2 * line->second + line->first - 1, expected) << "a line missing or out of place";
        }
        // A file should be moved aside only when the next line no longer fits, so it lacks less
        // than one line; the check leaves room for two, which asks for more than 4080 bytes.
        EXPECT_GT(QFileInfo(path + ".1").size(), kLimit - 2 * kLongestLine) << "the older file lost lines";
        EXPECT_LE(QFileInfo(path).size(), kLimit);
    }
    {
        QTemporaryDir scratch;
        ASSERT_TRUE(scratch.isValid());
        const QString path = scratch.filePath("orvanta/orvanta.log");
        std::vector<std::thread> writers;
        for (int writer = 1; writer <= 2; ++writer) {
            // The writer's number is copied because the loop variable changes while the thread
            // runs; the path may be a reference, since the threads are joined before it goes. Each
            // thread opens a log object of its own, so the two meet only in the files.
            writers.emplace_back([&, writer] {
                RotatingLogFile log(path, kLimit);
                if (log.open()) {
                    return;
                }
                for (int i = 0; i < kLines; ++i) {
                    (void)log.append(lineOf(writer, i));
                }
            });
        }
        for (std::thread& writer : writers) {
            writer.join();
        }
        // At once: each writer's lines in order up to its last, none torn.
        // (One may have finished before the other began, its lines since
        // moved out by the other.)
        const auto [seen, order] = read(path);
        ASSERT_FALSE(seen.empty());
        // Covers the writers that still have lines in the two files. Their numbers may begin
        // anywhere, as earlier ones were rotated out, but must then rise by one up to 2999.
        for (const auto& [writer, numbers] : seen) {
            EXPECT_EQ(numbers.back(), kLines - 1) << "writer " << writer << " lost its last line";
            for (std::size_t i = 1; i < numbers.size(); ++i) {
                ASSERT_EQ(numbers[i], numbers[i - 1] + 1) << "writer " << writer << " lost lines";
            }
        }
        EXPECT_GT(QFileInfo(path + ".1").size(), kLimit - 2 * kLongestLine) << "the older file lost lines";
        EXPECT_LE(QFileInfo(path).size(), kLimit);
    }
}

}  // namespace
}  // namespace orvanta::engine

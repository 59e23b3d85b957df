// Discovery's Windows body: the child's output decoded from a code page,
// the command run through cmd.exe, and the tree of processes it starts ended
// with the run. Under Wine, with the stand-in getmac beside the tests.
#include <gtest/gtest.h>
#include <windows.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <memory>
#include <stdexcept>

#include "discovery/adapter_listing.h"
#include "discovery/child_process_tree.h"
#include "discovery/system_process_runner.h"
#include "discovery/win32/code_page_text.h"
#include "test_support.h"

namespace orvanta::app {
namespace {

using test::besideTheTests;
using test::ScopedVariable;
using test::waitFor;

TEST(CodePageText, DecodesEachCodePageAsWindowsDoes) {
    struct Row {
        const char* what;
        unsigned codePage;
        QByteArray bytes;
        QString text;
    };
    const Row rows[] = {
        {"Western European letters", 1252, "WLAN-Verbindung \xE4\xF6\xFC \x80",
         QStringLiteral("WLAN-Verbindung äöü €")},
        {"the console's DOS code page", 850, "Drahtlos \x84\x94\x81", QStringLiteral("Drahtlos äöü")},
        {"the same bytes read as 1252 are other letters", 1252, "Drahtlos \x84\x94\x81",
         QStringLiteral("Drahtlos „”\u0081")},
        {"UTF-8 as a code page", 65001, "Ethernet \xC3\xA4", QStringLiteral("Ethernet ä")},
        {"malformed UTF-8 becomes a replacement", 65001, "Ethernet \xFF", QStringLiteral("Ethernet \uFFFD")},
        {"nothing", 1252, "", QString()},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(decodeFromCodePage(row.bytes, row.codePage), row.text) << row.what;
    }
}

TEST(CodePageText, AnUnknownCodePageIsAnError) {
    EXPECT_THROW(decodeFromCodePage("Ethernet", 54321), std::runtime_error);
    EXPECT_THROW(decodeFromCodePage("", 54321), std::runtime_error);
}

struct RunResult {
    bool finished = false;
    std::optional<ProcessOutcome> outcome;
    std::optional<std::string> error;
};

QCoro::Task<> runInto(ProcessCommand command, std::shared_ptr<RunResult> result) {
    SystemProcessRunner runner;
    try {
        result->outcome = co_await runner.run(std::move(command));
    } catch (const std::exception& error) {
        result->error = error.what();
    }
    result->finished = true;
}

std::shared_ptr<RunResult> runToEnd(ProcessCommand command) {
    auto result = std::make_shared<RunResult>();
    runInto(std::move(command), result);
    static_cast<void>(waitFor([&] { return result->finished; }, 60'000));
    return result;
}

// What discovery runs, with the stand-in in the place of Windows' getmac.
ProcessCommand standInListing() {
    return {QStringLiteral("cmd.exe"),
            {QStringLiteral("/c"), besideTheTests(QStringLiteral("standin_getmac.exe")), QStringLiteral("/v"),
             QStringLiteral("/fo"), QStringLiteral("csv")}};
}

class ListingThroughCmd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        listing_ = QDir::toNativeSeparators(folder_.filePath(QStringLiteral("listing.csv")));
        record_ = QDir::toNativeSeparators(folder_.filePath(QStringLiteral("record.txt")));
        listingVariable_ = std::make_unique<ScopedVariable>("ORVANTA_TEST_GETMAC_LISTING", listing_.toUtf8());
        recordVariable_ = std::make_unique<ScopedVariable>("ORVANTA_TEST_GETMAC_RECORD", record_.toUtf8());
    }

    void writeListing(const QByteArray& bytes) {
        QFile file(listing_);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QByteArray recorded() {
        QFile file(record_);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir folder_;
    QString listing_;
    QString record_;
    std::unique_ptr<ScopedVariable> listingVariable_;
    std::unique_ptr<ScopedVariable> recordVariable_;
};

TEST_F(ListingThroughCmd, TheOutputIsDecodedFromTheActiveCodePage) {
    // "Local Area Connection" in German, as a German Windows lists it, and an
    // adapter name with a byte that only the code page makes a letter.
    const QByteArray bytes =
        "\"Verbindungsname\",\"Netzwerkadapter\",\"Physikalische Adresse\",\"Transportname\"\r\n"
        "\"Ethernet\",\"Intel(R) Gigabit \xE4\",\"02-00-5E-00-53-28\",\"\\Device\\Tcpip_{1}\"\r\n";
    writeListing(bytes);
    const auto result = runToEnd(standInListing());
    ASSERT_TRUE(result->finished);
    ASSERT_TRUE(result->outcome) << result->error.value_or("");
    EXPECT_EQ(result->outcome->exitCode, 0);
    EXPECT_EQ(result->outcome->standardOutput, decodeFromCodePage(bytes, ::GetACP()));
    EXPECT_EQ(interpretAdapterListing(result->outcome->standardOutput, 0),
              QStringLiteral("02-00-5E-00-53-28"));
    // Run by the interpreter with exactly the listing's arguments.
    EXPECT_TRUE(recorded().trimmed().endsWith(" /v /fo csv")) << recorded().constData();
}

TEST_F(ListingThroughCmd, TheExitCodeComesThrough) {
    writeListing("\"Connection Name\"\r\n\"Ethernet\",\"x\",\"02-00-5E-00-53-28\",\"y\"\r\n");
    ScopedVariable exitCode("ORVANTA_TEST_GETMAC_EXIT", "5");
    const auto result = runToEnd(standInListing());
    ASSERT_TRUE(result->outcome);
    EXPECT_EQ(result->outcome->exitCode, 5);
    EXPECT_EQ(interpretAdapterListing(result->outcome->standardOutput, result->outcome->exitCode),
              kMacNotFound);
}

TEST_F(ListingThroughCmd, AMissingCommandIsTheInterpretersFailureNotAStartError) {
    const auto result =
        runToEnd({QStringLiteral("cmd.exe"),
                  {QStringLiteral("/c"), QStringLiteral("orvanta-no-such-command"), QStringLiteral("/v")}});
    ASSERT_TRUE(result->outcome) << result->error.value_or("");
    EXPECT_NE(result->outcome->exitCode, 0);
    EXPECT_EQ(interpretAdapterListing(result->outcome->standardOutput, result->outcome->exitCode),
              kMacNotFound);
}

TEST_F(ListingThroughCmd, AProgramThatCannotStartIsAStartError) {
    const auto result = runToEnd({QStringLiteral("C:\\orvanta\\no-such-interpreter.exe"), {}});
    ASSERT_TRUE(result->finished);
    EXPECT_FALSE(result->outcome);
    EXPECT_TRUE(result->error);
}

// The process id the stand-in recorded, once it has.
std::optional<DWORD> recordedProcess(const QString& record) {
    QFile file(record);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QByteArray line = file.readLine();
    bool ok = false;
    const DWORD id = line.split(' ').value(0).trimmed().toULong(&ok);
    return ok ? std::optional<DWORD>(id) : std::nullopt;
}

bool endsWithin(DWORD processId, DWORD milliseconds) {
    const HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, processId);
    if (process == nullptr) {
        return true;
    }
    const bool ended = ::WaitForSingleObject(process, milliseconds) == WAIT_OBJECT_0;
    ::CloseHandle(process);
    return ended;
}

void endProcess(DWORD processId) {
    if (const HANDLE process = ::OpenProcess(PROCESS_TERMINATE, FALSE, processId)) {
        ::TerminateProcess(process, 1);
        ::CloseHandle(process);
    }
}

// A getmac that hangs: the interpreter is ended, as when the client ends.
// What the interpreter started must end with it when the run's tree goes;
// without the tree it goes on running, which is what the tree is for.
TEST_F(ListingThroughCmd, WhatTheInterpreterStartedEndsWithTheRun) {
    writeListing("\"Connection Name\"\r\n");
    ScopedVariable hang("ORVANTA_TEST_GETMAC_HANG", "1");
    for (const bool withTree : {false, true}) {
        QFile::remove(record_);
        auto process = std::make_unique<QProcess>();
        auto tree = withTree ? std::make_unique<ChildProcessTree>(*process) : nullptr;
        const ProcessCommand command = standInListing();
        process->start(command.program, command.arguments);
        ASSERT_TRUE(process->waitForStarted(10'000));
        if (tree) {
            tree->adoptStarted();
        }
        std::optional<DWORD> standIn;
        ASSERT_TRUE(waitFor([&] { return (standIn = recordedProcess(record_)).has_value(); }, 20'000));
        process->kill();
        process->waitForFinished(10'000);
        tree.reset();
        process.reset();
        if (withTree) {
            EXPECT_TRUE(endsWithin(*standIn, 10'000)) << "the hanging getmac outlived the run";
        } else {
            EXPECT_FALSE(endsWithin(*standIn, 500)) << "the control: without the tree it goes on";
            endProcess(*standIn);
        }
    }
}

}  // namespace
}  // namespace orvanta::app

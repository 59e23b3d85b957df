// What the client makes of the build it runs from, on disk: when an update
// put over it counts as changed and as complete, and how the window's place
// and the starting environment travel to the build a restart starts.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "installed_build.h"
#include "restart.h"

namespace orvanta::host {
namespace {

// A real ELF file to cut: this test's own program.
QByteArray thisProgram() {
    QFile self(QStringLiteral("/proc/self/exe"));
    EXPECT_TRUE(self.open(QIODevice::ReadOnly));
    return self.readAll();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(path.section(u'/', 0, -2));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Written beside and moved into place, as a package manager replaces a file.
void replaceFile(const QString& path, const QByteArray& bytes) {
    writeFile(path + QStringLiteral(".new"), bytes);
    QFile::remove(path);
    ASSERT_TRUE(QFile::rename(path + QStringLiteral(".new"), path));
}

class InstalledBuild : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        elf = thisProgram();
        for (const char* name : {"orvanta", "getmac", "liborvanta_engine.so", "liborvanta_webview.so",
                                 "liborvanta_webview_engine.so", "data/app.so"}) {
            writeFile(path(name), elf);
        }
        writeFile(path("data/app_assets/assets/logo.png"), "\x89PNG not an ELF file");
        writeFile(path("orvanta-check"), "not part of the client's run");
        writeFile(path("liborvanta_dashboard_test_app.so"), "a test's, in a build tree");
    }
    QString path(const char* relative) const { return folder.filePath(QString::fromLatin1(relative)); }
    BuildSnapshot snapshot() const { return SnapshotBuild(folder.path(), QStringLiteral("orvanta")); }

    QTemporaryDir folder;
    QByteArray elf;
};

TEST_F(InstalledBuild, TheSnapshotHoldsTheClientsFilesOnly) {
    const BuildSnapshot taken = snapshot();
    QStringList paths;
    for (const BuildFile& file : taken.files) {
        paths << file.path;
    }
    EXPECT_EQ(paths, QStringList({"orvanta", "getmac", "liborvanta_engine.so", "liborvanta_webview.so",
                                  "liborvanta_webview_engine.so", "data/app.so",
                                  "data/app_assets/assets/logo.png"}));
    EXPECT_TRUE(taken.missing.isEmpty()) << taken.missing.join(", ").toStdString();
    EXPECT_EQ(taken, snapshot()) << "nothing changed, the same snapshot";

    // A file that is not the client's changes nothing; each of the
    // client's does, its content unchanged.
    replaceFile(path("orvanta-check"), "rebuilt");
    EXPECT_EQ(taken, snapshot());
    for (const char* name : {"orvanta", "data/app.so", "data/app_assets/assets/logo.png"}) {
        const BuildSnapshot before = snapshot();
        QFile original(path(name));
        ASSERT_TRUE(original.open(QIODevice::ReadOnly));
        const QByteArray bytes = original.readAll();
        replaceFile(path(name), bytes);
        EXPECT_NE(before, snapshot()) << name;
    }
}

// A build is complete when every file the running one has is there and no
// program or library ends before its headers and loaded parts do.
TEST_F(InstalledBuild, AnUpdateIsCompleteOnlyWhenWhole) {
    const BuildSnapshot running = snapshot();
    EXPECT_EQ(WhyIncomplete(folder.path(), running, running), std::nullopt);

    const struct {
        const char* what;
        const char* file;
        std::function<void(const QString& path)> change;
        const char* problem;
    } cases[] = {
        {"a program written half-way", "orvanta",
         [this](const QString& at) { replaceFile(at, elf.left(elf.size() / 2)); },
         "orvanta is not complete: its section headers reach past its end"},
        {"a library cut inside its header", "liborvanta_webview.so",
         [this](const QString& at) { replaceFile(at, elf.left(20)); },
         "liborvanta_webview.so is not complete: it ends inside its ELF header"},
        {"the application removed", "data/app.so", [](const QString& at) { QFile::remove(at); },
         "data/app.so is missing"},
        {"getmac removed", "getmac", [](const QString& at) { QFile::remove(at); }, "getmac is missing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString at = path(c.file);
        QFile original(at);
        ASSERT_TRUE(original.open(QIODevice::ReadOnly));
        const QByteArray bytes = original.readAll();
        original.close();
        c.change(at);
        const std::optional<QString> problem = WhyIncomplete(folder.path(), running, snapshot());
        ASSERT_TRUE(problem);
        EXPECT_TRUE(problem->startsWith(QString::fromLatin1(c.problem))) << problem->toStdString();
        replaceFile(at, bytes);
        EXPECT_EQ(WhyIncomplete(folder.path(), running, snapshot()), std::nullopt) << "whole again";
    }
    // An image is no program: its bytes are not judged.
    replaceFile(path("data/app_assets/assets/logo.png"), "\x89PNG");
    EXPECT_EQ(WhyIncomplete(folder.path(), running, snapshot()), std::nullopt);
}

TEST(WindowPlace, TravelsAsFourNumbersAndMaybeMaximized) {
    const struct {
        QByteArray text;
        std::optional<WindowPlace> place;
    } cases[] = {
        {"200,150,1280,720", WindowPlace{QRect(200, 150, 1280, 720), false}},
        {"-1200,0,1024,700,maximized", WindowPlace{QRect(-1200, 0, 1024, 700), true}},
        {"", std::nullopt},
        {"200,150,1280", std::nullopt},
        {"200,150,1280,720,minimized", std::nullopt},
        {"200,150,1280,720,maximized,x", std::nullopt},
        {"a,150,1280,720", std::nullopt},
        {"200,150,10,720", std::nullopt},
        {"200,150,1280,99999", std::nullopt},
        {"99999999,150,1280,720", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DecodeWindowPlace(c.text), c.place) << c.text.toStdString();
        if (c.place) {
            EXPECT_EQ(EncodeWindowPlace(*c.place), c.text);
        }
    }
}

// The new build starts with the arguments and environment this one started
// with, less what served this start alone.
TEST(StartingPoint, KeepsTheStartLessTheLaunchersToken) {
    const char* argv[] = {"./orvanta", "--ignored", nullptr};
    const char* environment[] = {"HOME=/home/m",
                                 "XDG_ACTIVATION_TOKEN=abc",
                                 "DESKTOP_STARTUP_ID=def",
                                 "ORVANTA_RESTART_GEOMETRY=1,2,300,400",
                                 "ORVANTA_RESTART_GEOMETRYX=kept",
                                 "QTWEBENGINE_DISABLE_SANDBOX=1",
                                 nullptr};
    const StartingPoint start =
        StartingPoint::Capture(2, const_cast<char**>(argv), const_cast<char**>(environment));
    EXPECT_EQ(start.arguments(), (std::vector<std::string>{"./orvanta", "--ignored"}));
    EXPECT_EQ(start.environment(), (std::vector<std::string>{"HOME=/home/m", "ORVANTA_RESTART_GEOMETRYX=kept",
                                                             "QTWEBENGINE_DISABLE_SANDBOX=1"}));
}

}  // namespace
}  // namespace orvanta::host

/*
 * Runs the getmac program as a separate process and checks its exit code, its output and the
 * address that interpretAdapterListing picks from it. Most tests build a directory tree that
 * imitates /sys/class/net and pass its path in an environment variable; others let the program
 * read the machine's real interfaces. The programs under test are named by ORVANTA_GETMAC and
 * ORVANTA_GETMAC_LOCKED, which must be set before the run.
 */
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include "discovery/adapter_listing.h"

namespace orvanta::app {
namespace {

// Lines end in CR LF, and this line alone is the whole output when there are no interfaces to
// list.
const QByteArray kTitleLine =
    "\"Connection Name\",\"Network Adapter\",\"Physical Address\",\"Transport Name\"\r\n";

// The defaults describe a run that did not finish normally. Tests of refusals ask for an exit code
// above 0, so a crash or a timeout, which leaves -1, does not pass as a refusal.
struct ProgramRun {
    int exitCode = -1;
    QByteArray standardOutput;
    QByteArray standardError;
};

QString getmacPath() {
    return qEnvironmentVariable("ORVANTA_GETMAC");
}

ProgramRun runProgram(const QString& program, const QStringList& arguments, const QString& netRoot) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Dropped first, so that an empty netRoot really means the machine's own interfaces even when
    // the variable is set in the environment of the test run.
    environment.remove(QStringLiteral("ORVANTA_GETMAC_NET_ROOT"));
    if (!netRoot.isEmpty()) {
        environment.insert(QStringLiteral("ORVANTA_GETMAC_NET_ROOT"), netRoot);
    }
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    // Covers a program that fails to start, takes longer than 15 seconds or crashes. If it is
    // still running, the QProcess destructor kills it.
    if (!process.waitForFinished(15'000) || process.exitStatus() != QProcess::NormalExit) {
        return {};
    }
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

ProgramRun runGetmac(const QStringList& arguments, const QString& netRoot = {}) {
    return runProgram(getmacPath(), arguments, netRoot);
}

// Builds a directory laid out like /sys/class/net, with the device and driver
// links that tell real adapters from software ones.
class FakeNetTree {
public:
    explicit FakeNetTree(const QString& root) : root_(root) {
        // Created up front so that a tree without interfaces is an empty but readable directory,
        // which is a different case from a path that does not exist.
        QDir(root_).mkpath(QStringLiteral("class/net"));
        QDir(root_).mkpath(QStringLiteral("bus/drivers"));
    }

    QString netRoot() const { return root_ + QStringLiteral("/class/net"); }

    struct Interface {
        // Name, index and address must be given; the other fields start as an Ethernet-like
        // interface that is up and has no device link, and a test changes only what matters to it.
        Interface(QString name, int index, QString address)
            : name(std::move(name)), index(index), address(std::move(address)) {}
        QString name;
        int index;
        QString address;  // empty: the interface has no address file content
        QString operstate = QStringLiteral("up");
        QString flags = QStringLiteral("0x1003");
        int type = 1;
        bool device = false;
        QString driver;          // a device/driver link when set
        QString wirelessMarker;  // "wireless" (directory) or "phy80211" (link)
    };

    void add(const Interface& i) {
        const QString dir = netRoot() + u'/' + i.name;
        QDir().mkpath(dir);
        write(dir + QStringLiteral("/ifindex"), QString::number(i.index));
        write(dir + QStringLiteral("/type"), QString::number(i.type));
        write(dir + QStringLiteral("/address"), i.address);
        write(dir + QStringLiteral("/operstate"), i.operstate);
        write(dir + QStringLiteral("/flags"), i.flags);
        // The driver link lives inside the device directory, so a driver without device set has no
        // effect.
        if (i.device) {
            const QString deviceDir = root_ + QStringLiteral("/devices/") + i.name;
            QDir().mkpath(deviceDir);
            QFile::link(deviceDir, dir + QStringLiteral("/device"));
            if (!i.driver.isEmpty()) {
                const QString driverDir = root_ + QStringLiteral("/bus/drivers/") + i.driver;
                QDir().mkpath(driverDir);
                // The driver's name is carried only by the last part of the link target:
                // bus/drivers/e1000e is what lets the program print "e1000e".
                QFile::link(driverDir, deviceDir + QStringLiteral("/driver"));
            }
        }
        if (i.wirelessMarker == QStringLiteral("wireless")) {
            QDir().mkpath(dir + QStringLiteral("/wireless"));
        } else if (i.wirelessMarker == QStringLiteral("phy80211")) {
            QDir().mkpath(root_ + QStringLiteral("/phy0"));
            QFile::link(root_ + QStringLiteral("/phy0"), dir + QStringLiteral("/phy80211"));
        }
    }

private:
    static void write(const QString& path, const QString& value) {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) {
            // The newline follows the way sysfs files end. An empty address therefore gives a file
            // holding just a newline.
            file.write(value.toUtf8() + '\n');
        }
    }

    QString root_;
};

// Drops the title and the empty piece after the final newline, so a listing with only the title
// gives an empty list. Each remaining line keeps its trailing CR, which the pattern in
// listsThisMachine expects.
QList<QByteArray> dataLines(const QByteArray& listing) {
    QList<QByteArray> lines = listing.split('\n');
    lines.removeFirst();
    if (!lines.isEmpty() && lines.last().isEmpty()) {
        lines.removeLast();
    }
    return lines;
}

}  // namespace

class GetmacProgramTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // When initTestCase fails, QtTest skips the remaining tests, so a wrong path is reported
        // once and not as a string of failed runs.
        QVERIFY2(QFileInfo(getmacPath()).isExecutable(), "ORVANTA_GETMAC names the program");
    }

    // Each interface covers one rule of the listing. Adapters with a device link come first, then
    // the software ones, each group in index order; lo is left out. Ethernet and Wi-Fi are
    // numbered separately, so indexes 2, 3, 7 and 9 become "Ethernet", "Wi-Fi", "Ethernet 2" and
    // "Wi-Fi 2".
    void listsAFakeMachine() {
        QTemporaryDir dir;
        FakeNetTree tree(dir.path());
        using I = FakeNetTree::Interface;
        // Interface indexes deliberately disagree with name order.
        I loopback{"lo", 1, "00:00:00:00:00:00"};
        loopback.type = 772;
        loopback.operstate = "unknown";
        tree.add(loopback);
        I wired{"enp0s31f6", 2, "02:fc:00:00:00:01"};
        wired.device = true;
        wired.driver = "e1000e";
        tree.add(wired);
        I wireless{"wlp2s0", 3, "a4:5e:60:aa:bb:cc"};
        wireless.device = true;
        wireless.driver = "iwlwifi";
        wireless.wirelessMarker = "wireless";
        tree.add(wireless);
        I bridge{"docker0", 4, "02:42:ac:11:00:01"};
        bridge.operstate = "down";
        tree.add(bridge);
        // An empty address must come out as N/A, as must the all-zero one of dummy0 below. An
        // operstate of "unknown" with the up flag set still counts as connected, so the last
        // column shows the name.
        I tunnel{"tun0", 5, ""};
        tunnel.type = 65534;
        tunnel.operstate = "unknown";
        tunnel.flags = "0x1091";
        tree.add(tunnel);
        I dummy{"dummy0", 6, "00:00:00:00:00:00"};
        dummy.operstate = "unknown";
        dummy.flags = "0x83";
        tree.add(dummy);
        I unpluggedUsb{"enx001122334455", 7, "00:11:22:33:44:55"};
        unpluggedUsb.device = true;
        unpluggedUsb.driver = "r8152";
        // The flags say up but operstate says down, and the last column must then read "Media
        // disconnected".
        unpluggedUsb.operstate = "down";
        unpluggedUsb.flags = "0x1003";
        tree.add(unpluggedUsb);
        I switchedOff{"veth1", 8, "be:ef:00:00:00:08"};
        switchedOff.operstate = "unknown";
        // The lowest bit, the interface-up flag, is clear in 0x1002 and set in 0x1003. With
        // operstate "unknown" this flag decides, so veth1 is listed as disconnected.
        switchedOff.flags = "0x1002";
        tree.add(switchedOff);
        // Without a driver link the second column falls back to the interface name. The phy80211
        // link alone must be enough to make it Wi-Fi, and "dormant" does not count as
        // disconnected.
        I wirelessWithoutDriver{"wlx0", 9, "0a:0b:0c:0d:0e:0f"};
        wirelessWithoutDriver.device = true;
        wirelessWithoutDriver.wirelessMarker = "phy80211";
        wirelessWithoutDriver.operstate = "dormant";
        tree.add(wirelessWithoutDriver);
        // A quote inside a name has to be doubled in the CSV, in each column where the name
        // appears.
        tree.add(I{"we\"ird", 10, "02:00:00:00:00:0a"});

        const ProgramRun run = runGetmac({"/v", "/fo", "csv"}, tree.netRoot());
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.standardError, QByteArray());
        // Compared line by line so that a failure names the line.
        const QByteArray expected =
            kTitleLine +
            "\"Ethernet\",\"e1000e\",\"02-FC-00-00-00-01\",\"enp0s31f6\"\r\n"
            "\"Wi-Fi\",\"iwlwifi\",\"A4-5E-60-AA-BB-CC\",\"wlp2s0\"\r\n"
            "\"Ethernet 2\",\"r8152\",\"00-11-22-33-44-55\",\"Media disconnected\"\r\n"
            "\"Wi-Fi 2\",\"wlx0\",\"0A-0B-0C-0D-0E-0F\",\"wlx0\"\r\n"
            "\"vEthernet (docker0)\",\"docker0\",\"02-42-AC-11-00-01\",\"Media disconnected\"\r\n"
            "\"vEthernet (tun0)\",\"tun0\",\"N/A\",\"tun0\"\r\n"
            "\"vEthernet (dummy0)\",\"dummy0\",\"N/A\",\"dummy0\"\r\n"
            "\"vEthernet (veth1)\",\"veth1\",\"BE-EF-00-00-00-08\",\"Media disconnected\"\r\n"
            "\"vEthernet (we\"\"ird)\",\"we\"\"ird\",\"02-00-00-00-00-0A\",\"we\"\"ird\"\r\n";
        QCOMPARE(run.standardOutput.split('\n'), expected.split('\n'));
        // Ties the program to the code that reads its output: the address of the first line,
        // enp0s31f6, is the one chosen.
        QCOMPARE(interpretAdapterListing(QString::fromUtf8(run.standardOutput), run.exitCode),
                 QStringLiteral("02-FC-00-00-00-01"));
    }

    void listsOnlyTheTitleWithoutInterfaces() {
        QTemporaryDir dir;
        FakeNetTree tree(dir.path());
        const ProgramRun run = runGetmac({"/v", "/fo", "csv"}, tree.netRoot());
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.standardOutput, kTitleLine);
    }

    void failsWhenTheInterfacesCannotBeRead() {
        const ProgramRun run = runGetmac({"/v", "/fo", "csv"}, QStringLiteral("/nonexistent/class/net"));
        QVERIFY(run.exitCode > 0);
        // Nothing may reach standard output on failure, not even the title, or the result could
        // look like a machine without adapters.
        QCOMPARE(run.standardOutput, QByteArray());
        QVERIFY(!run.standardError.isEmpty());
    }

    // The accepted rows hold exactly the verbose option and the csv format, in either order, in
    // upper or lower case, with slash or dash. Anything missing, repeated or added has to be
    // refused.
    void acceptsOnlyTheVerboseCsvForm_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("verbose csv") << QStringList{"/v", "/fo", "csv"} << true;
        QTest::newRow("any order and case") << QStringList{"/FO", "CSV", "/V"} << true;
        QTest::newRow("dash options") << QStringList{"-v", "-fo", "csv"} << true;
        QTest::newRow("no options") << QStringList{} << false;
        QTest::newRow("verbose only") << QStringList{"/v"} << false;
        QTest::newRow("csv only") << QStringList{"/fo", "csv"} << false;
        QTest::newRow("other format") << QStringList{"/v", "/fo", "table"} << false;
        QTest::newRow("format missing") << QStringList{"/v", "/fo"} << false;
        QTest::newRow("extra option") << QStringList{"/v", "/fo", "csv", "/nh"} << false;
        QTest::newRow("repeated option") << QStringList{"/v", "/v", "/fo", "csv"} << false;
        QTest::newRow("help") << QStringList{"/?"} << false;
    }

    void acceptsOnlyTheVerboseCsvForm() {
        QFETCH(QStringList, arguments);
        QFETCH(bool, accepted);
        QTemporaryDir dir;
        // An empty tree keeps the accepted output down to the title line, whatever interfaces the
        // test machine has.
        FakeNetTree tree(dir.path());
        const ProgramRun run = runGetmac(arguments, tree.netRoot());
        if (accepted) {
            QCOMPARE(run.exitCode, 0);
            QCOMPARE(run.standardOutput, kTitleLine);
        } else {
            QVERIFY(run.exitCode > 0);
            QCOMPARE(run.standardOutput, QByteArray());
            QVERIFY(run.standardError.startsWith("Usage: getmac /v /fo csv"));
        }
    }

    // A locked build reads the machine's own adapters whatever the
    // environment says, so nobody can choose the address its login sends.
    void lockedBuildIgnoresTheTreeFromTheEnvironment() {
        const QString lockedGetmac = qEnvironmentVariable("ORVANTA_GETMAC_LOCKED");
        QVERIFY2(QFileInfo(lockedGetmac).isExecutable(), "ORVANTA_GETMAC_LOCKED names the locked program");
        QTemporaryDir dir;
        FakeNetTree tree(dir.path());
        FakeNetTree::Interface chosen{"eth9", 2, "02:00:5e:00:53:99"};
        chosen.device = true;
        chosen.driver = "virtio_net";
        tree.add(chosen);
        // Shows first that the ordinary program does list this address from the tree. Without
        // that, its absence from the locked output below would prove nothing.
        QVERIFY(runGetmac({"/v", "/fo", "csv"}, tree.netRoot()).standardOutput.contains("02-00-5E-00-53-99"));

        const ProgramRun locked = runProgram(lockedGetmac, {"/v", "/fo", "csv"}, tree.netRoot());
        // No root is passed, so this run reads the real interfaces and gives the listing the
        // locked program must match.
        const ProgramRun machine = runGetmac({"/v", "/fo", "csv"});
        QCOMPARE(locked.exitCode, 0);
        QVERIFY(!locked.standardOutput.contains("02-00-5E-00-53-99"));
        QCOMPARE(locked.standardOutput, machine.standardOutput);
    }

    // The real /sys/class/net of whatever machine runs the tests.
    void listsThisMachine() {
        const ProgramRun run = runGetmac({"/v", "/fo", "csv"});
        QCOMPARE(run.exitCode, 0);
        QVERIFY(run.standardOutput.startsWith(kTitleLine));

        // Exactly four quoted fields, where a quote inside a field appears only doubled, followed
        // by the CR left over from splitting at newlines.
        static const QRegularExpression quotedFields(
            QStringLiteral("^\"(?:[^\"]|\"\")*\"(?:,\"(?:[^\"]|\"\")*\"){3}\r$"));
        static const QRegularExpression physicalName(QStringLiteral("^\"(Ethernet|Wi-Fi)( \\d+)?\","));
        QString firstAddress;
        bool seenVirtual = false;
        for (const QByteArray& line : dataLines(run.standardOutput)) {
            const QString text = QString::fromUtf8(line);
            QVERIFY2(quotedFields.match(text).hasMatch(), qPrintable(text));
            const bool physical = physicalName.match(text).hasMatch();
            QVERIFY2(physical || text.startsWith(QStringLiteral("\"vEthernet (")), qPrintable(text));
            // Fails as soon as a physical line follows a software one; the flag below stays set
            // once a software line has been seen.
            QVERIFY2(!(physical && seenVirtual), "real adapters come before software ones");
            seenVirtual = seenVirtual || !physical;
            // Splitting at the quote-comma-quote between fields leaves the outer quotes on the
            // first and last pieces, so piece 2, the physical address, comes out bare.
            const QString address = text.split(QStringLiteral("\",\""))[2];
            if (firstAddress.isEmpty() && address != QStringLiteral("N/A")) {
                firstAddress = address;
            }
        }

        // A machine with a real wired or wireless adapter lists it first, and
        // discovery picks its address when it has one.
        bool hasPhysicalAdapter = false;
        for (const QFileInfo& entry :
             QDir(QStringLiteral("/sys/class/net")).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            // Read straight from sysfs, independently of the program: a device entry marks a real
            // adapter, the same mark FakeNetTree creates.
            hasPhysicalAdapter =
                hasPhysicalAdapter || QFileInfo::exists(entry.filePath() + QStringLiteral("/device"));
        }
        const QList<QByteArray> lines = dataLines(run.standardOutput);
        if (hasPhysicalAdapter) {
            QVERIFY(!lines.isEmpty());
            QVERIFY(physicalName.match(QString::fromUtf8(lines.first())).hasMatch());
        }
        const QString outcome = interpretAdapterListing(QString::fromUtf8(run.standardOutput), run.exitCode);
        // The first address that is not N/A must win, even when it is on a later line. If no line
        // has one, the outcome must be the not-found text.
        QCOMPARE(outcome, firstAddress.isEmpty() ? kMacNotFound.toString() : firstAddress);
    }
};

}  // namespace orvanta::app

// Provides a main with a QCoreApplication and no GUI, so the tests run without a display.
QTEST_GUILESS_MAIN(orvanta::app::GetmacProgramTest)
#include "getmac_program_test.moc"

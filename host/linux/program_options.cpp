/*
 * Answers the help and version options on standard output, before the client itself starts.
 * AnswerInformationalOption decodes the arguments, lets ChooseInformationalOption pick and prints
 * the matching text; main ends with its result unless that is -1, which means to start as usual.
 * For the version, dpkg-query is asked twice, first for the package that owns the program and then
 * for that package's version. A question without an answer only shortens the line and leaves the
 * exit code at 0.
 */
#include "program_options.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <cstdio>

namespace orvanta::host {

namespace {

// The package manager's answer to one question; empty when it has none.
QString AskPackageManager(const QStringList& arguments, std::chrono::milliseconds limit) {
    QProcess query;
    query.setProgram(QStringLiteral("dpkg-query"));
    query.setArguments(arguments);
    query.setStandardErrorFile(QProcess::nullDevice());
    query.start(QIODevice::ReadOnly);
    // Also false when dpkg-query could not be started, so a system without it gives the empty
    // answer too. After a timeout the process is killed and waited for, as a QProcess should not
    // be destroyed while its process runs.
    if (!query.waitForFinished(static_cast<int>(limit.count()))) {
        query.kill();
        query.waitForFinished(1000);
        return {};
    }
    if (query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0) {
        return {};
    }
    return QString::fromUtf8(query.readAllStandardOutput()).trimmed();
}

}  // namespace

// The first known option wins: "--version --help" gives the version. Unknown arguments are passed
// over.
InformationalOption ChooseInformationalOption(const QStringList& arguments) {
    for (const QString& argument : arguments) {
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            return InformationalOption::Help;
        }
        if (argument == QLatin1String("--version")) {
            return InformationalOption::Version;
        }
    }
    return InformationalOption::None;
}

QString HelpText() {
    return QStringLiteral(
        "Usage: orvanta [--help | --version]\n"
        "\n"
        "Tessivar, the exam centre moderator's login bound to this PC: it shows the address\n"
        "of this PC's network adapter, logs the moderator in to the centre's service and\n"
        "opens the centre's dashboard. Start it without arguments; any other argument is\n"
        "ignored.\n"
        "\n"
        "  --version   show the version, and the package it came with, and end\n"
        "  -h, --help  show this text and end\n"
        "\n"
        "One client runs per user and display: a second start brings the running one\n"
        "forward. A running client restarts into an update installed over it once nothing\n"
        "would be lost (on the login screen with nothing typed, or after log out).\n"
        "Before an exam, orvanta-check tells whether this PC is ready.\n"
        "See orvanta(1) and orvanta-check(1).\n");
}

// The limit holds for each question, not for both together: with 3 s, a slow first answer and a
// second that times out can take about 6 s, plus up to a second for the killed process to end.
QString VersionText(const QString& programPath, std::chrono::milliseconds limit) {
    QString text = QStringLiteral("orvanta %1").arg(QStringLiteral(ORVANTA_VERSION));
    // "orvanta: /usr/lib/x86_64-linux-gnu/orvanta/orvanta"
    const QString owner =
        AskPackageManager({QStringLiteral("--search"), QFileInfo(programPath).canonicalFilePath()}, limit)
            .section(u':', 0, 0)
            .trimmed();
    // A path with several owners is answered as "a, b: /path", and a diversion with a phrase
    // before the colon; neither names one package to ask about, so the plain version stands.
    if (owner.isEmpty() || owner.contains(u',') || owner.contains(u' ')) {
        return text;
    }
    const QString version = AskPackageManager(
        {QStringLiteral("--show"), QStringLiteral("--showformat=${Version}"), owner}, limit);
    if (!version.isEmpty()) {
        text += QStringLiteral(" (package %1 %2)").arg(owner, version);
    }
    return text;
}

int AnswerInformationalOption(int argc, char** argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    const InformationalOption option = ChooseInformationalOption(arguments);
    if (option == InformationalOption::None) {
        return -1;
    }
    if (option == InformationalOption::Help) {
        std::fputs(HelpText().toUtf8().constData(), stdout);
        return 0;
    }
    // A plain application object, for the program's path and the package
    // manager's process: no window system is reached for it.
    int noArguments = 1;
    // The count of 1 hides the options from Qt, which sees the program's name alone. Qt keeps a
    // reference to the count, so the variable has to outlive the application object.
    QCoreApplication application(noArguments, argv);
    using namespace std::chrono_literals;
    std::printf("%s\n", VersionText(QCoreApplication::applicationFilePath(), 3s).toUtf8().constData());
    return 0;
}

}  // namespace orvanta::host

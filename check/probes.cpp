/*
 * Gathers the facts about the listing program, settings, proxy, name lookup, endpoint, log files,
 * packages and running clients, and writes a report file. The functions share no state, so their
 * order is free. Failures are mostly returned as text or as an empty or omitted entry instead of
 * being thrown. Coroutines are waited for through waitWithin(), the name lookup through a local
 * event loop with a timer. For the endpoint, control passes from probeEndpoint() to askInOrder(),
 * which hands askHead() to the login client as the attempt to make, while a callback collects the
 * attempts in a shared list.
 */
#include "probes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>

#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QHostInfo>
#include <QProcess>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "check_rules.h"
#include "discovery/adapter_listing_command.h"
#include "discovery/process_runner.h"
#include "exchange/login/login_client.h"
#include "exchange/transport/exchange_limits.h"
#include "exchange/transport/http_client.h"
#include "exchange/trust/login_settings.h"
#include "wait_within.h"

namespace orvanta::check {

namespace {

using app::ExchangeError;

}  // namespace

// Both ways to fail fill the failure text, but only a run over the limit sets timedOut. The
// program is stored before the run, so it is known in either case; exit code and verdict are set
// only once the process has ended.
AdapterFacts probeAdapter(app::ProcessRunner& runner, std::chrono::milliseconds limit) {
    const app::ProcessCommand command = app::adapterListingCommand();
    AdapterFacts facts;
    facts.program = command.program;
    try {
        const std::optional<app::ProcessOutcome> outcome = waitWithin(runner.run(command), limit);
        if (!outcome) {
            facts.failure = QStringLiteral("did not end within %1").arg(app::describeLimit(limit));
            facts.timedOut = true;
            return facts;
        }
        facts.exitCode = outcome->exitCode;
        facts.verdict = app::judgeAdapterListing(outcome->standardOutput, outcome->exitCode);
    } catch (const std::exception& error) {
        facts.failure = QStringLiteral("could not be started: %1").arg(QString::fromStdString(error.what()));
    }
    return facts;
}

SettingsFacts probeSettings(const app::EnvironmentLookup& environment) {
    SettingsFacts facts;
    const app::BuiltInLoginSettings builtIn = app::builtInLoginSettings();
    facts.locked = builtIn.locked;
    facts.loaded = app::loadLoginSettingsWithOrigins(
        builtIn, environment, [&facts](const QString& problem) { facts.problems << problem; });
    return facts;
}

ProxyFacts probeProxy(const QUrl& endpoint, const app::EnvironmentLookup& environment) {
    const app::ProxyChoice choice = app::proxyForUrl(endpoint, environment);
    return proxyFacts(choice, choice.variable, endpoint.host());
}

ResolutionFacts probeResolution(const QString& host, bool throughProxy, std::chrono::milliseconds limit) {
    ResolutionFacts facts;
    facts.host = host;
    facts.throughProxy = throughProxy;
    if (host.isEmpty()) {
        return facts;
    }
    QEventLoop loop;
    std::optional<QHostInfo> answer;
    QObject context;
    // The callback holds locals by reference. The context object is declared after them and so
    // destroyed first, and Qt drops the callback once its context is gone.
    const int lookup = QHostInfo::lookupHost(host, &context, [&](const QHostInfo& info) {
        answer = info;
        loop.quit();
    });
    // A quit() before exec() has no effect, so entering the loop with the answer already here
    // would wait out the whole limit.
    if (!answer) {
        QTimer::singleShot(limit, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (!answer) {
        QHostInfo::abortHostLookup(lookup);
        facts.error = QStringLiteral("the resolver did not answer within %1").arg(app::describeLimit(limit));
        return facts;
    }
    for (const QHostAddress& address : answer->addresses()) {
        facts.addresses << address.toString();
    }
    if (facts.addresses.isEmpty()) {
        facts.error = answer->error() == QHostInfo::NoError ? QStringLiteral("no address found")
                                                            : answer->errorString();
    }
    return facts;
}

namespace {

// The check's attempt: a HEAD request, nothing posted.
QCoro::Task<app::HttpResponse> askHead(app::HttpClient& client, QUrl url) {
    // askInOrder() catches ExchangeError alone, so any other standard exception is wrapped as
    // Kind::Other with its text kept, and an ExchangeError passes with its kind intact.
    try {
        co_return co_await client.send(
            app::HttpRequest::withoutBody(QByteArrayLiteral("HEAD"), std::move(url)));
    } catch (const ExchangeError&) {
        throw;
    } catch (const std::exception& error) {
        throw ExchangeError(ExchangeError::Kind::Other, error.what());
    }
}

// The login's own order, its clients and its trust policy; the facts are
// each attempt as the login client reports it.
QCoro::Task<ExchangeFacts> askInOrder(std::shared_ptr<app::LoginClient> login,
                                      std::shared_ptr<const std::vector<AttemptFacts>> attempts, QUrl url) {
    // A named attempt, never a lambda converted inside the co_await's own
    // expression: GCC 12 copies such a temporary bitwise into the frame and
    // destroys it twice, and the second destruction of the captured address
    // freed the endpoint that main() still held.
    const app::Attempt headRequest = [url](app::HttpClient& client) { return askHead(client, url); };
    try {
        co_await login->inLoginOrder(headRequest);
    } catch (const ExchangeError&) {
        // The failure is in the facts of the attempt it ended.
    }
    co_return ExchangeFacts{QStringLiteral("HEAD"), url, *attempts, {}};
}

}  // namespace

ExchangeFacts probeEndpoint(std::shared_ptr<const app::TrustPolicy> trust, const app::ExchangeLimits& limits,
                            const app::EnvironmentLookup& environment, const QUrl& endpoint,
                            std::chrono::milliseconds limit) {
    // Shared because the report callback adds to the list and the coroutine copies it at its end;
    // neither then depends on this function's locals.
    auto attempts = std::make_shared<std::vector<AttemptFacts>>();
    auto login = std::make_shared<app::LoginClient>(
        std::move(trust), limits, environment, [attempts](const app::AttemptReport& report) {
            attempts->push_back(AttemptFacts{report.client, report.hops, report.status, report.error});
        });
    std::optional<ExchangeFacts> facts = waitWithin(askInOrder(std::move(login), attempts, endpoint), limit);
    if (facts) {
        return *std::move(facts);
    }
    AttemptFacts unanswered;
    unanswered.error =
        ExchangeError(ExchangeError::Kind::Timeout,
                      QStringLiteral("no answer within %1").arg(app::describeLimit(limit)).toStdString());
    return ExchangeFacts{QStringLiteral("HEAD"), endpoint, {unanswered}, {}};
}

namespace {

QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// What is at a path instead of a regular file, in words.
QString notARegularFile(mode_t mode) {
    // A link shows here only if the mode came from lstat() or from fstatat() with
    // AT_SYMLINK_NOFOLLOW; stat() would describe its target. A socket reaches the last line.
    if (S_ISLNK(mode)) {
        return QStringLiteral("it is a symbolic link, which orvanta-check does not follow");
    }
    if (S_ISFIFO(mode)) {
        return QStringLiteral("it is a FIFO, not a regular file");
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return QStringLiteral("it is a device, not a regular file");
    }
    if (S_ISDIR(mode)) {
        return QStringLiteral("it is a folder, not a regular file");
    }
    return QStringLiteral("it is not a regular file");
}

// An open file, closed with its owner.
class Descriptor {
public:
    // Takes ownership. A failed open passes -1, which makes the object false and leaves the
    // destructor nothing to close; errno is still that of the open.
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    // A copy would close the same number twice, the second time perhaps a file opened since.
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }

private:
    int fd_;
};

}  // namespace

// Works down from the folder: the look at the name and the open both go through one folder
// descriptor, so they concern the same folder even if its path changes in between. With exists
// false the support report passes over the file; with exists true and an error it shows the
// reason.
LogFileTail probeLogFile(const QString& path, int maxLines) {
    constexpr qint64 kMostBytes = 512 * 1024;
    const QFileInfo info(path);
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    const QByteArray name = QFile::encodeName(info.fileName());
    struct stat seen {};
    const Descriptor folderDescriptor(
        ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folderDescriptor) {
        // The failed open() does not say enough by itself: lstat() tells a link from a folder that
        // is missing or cannot be opened.
        if (::lstat(folder.constData(), &seen) == 0 && S_ISLNK(seen.st_mode)) {
            return LogFileTail{
                path,
                true,
                QStringLiteral("its folder is a symbolic link, which orvanta-check does not follow"),
                {},
                false};
        }
        return LogFileTail{path, false, {}, {}, false};
    }
    if (::fstatat(folderDescriptor.get(), name.constData(), &seen, AT_SYMLINK_NOFOLLOW) != 0) {
        return LogFileTail{path, false, {}, {}, false};
    }
    // Never through a link, never waiting on a FIFO: what is not a regular
    // file is said so.
    if (!S_ISREG(seen.st_mode)) {
        return LogFileTail{path, true, notARegularFile(seen.st_mode), {}, false};
    }
    // O_NONBLOCK lets the open return at once if a FIFO has taken the name since fstatat(), and
    // O_NOCTTY keeps a terminal from becoming the controlling one.
    const Descriptor file(::openat(folderDescriptor.get(), name.constData(),
                                   O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat status {};
    if (!file || ::fstat(file.get(), &status) != 0) {
        return LogFileTail{path, true, systemError(errno), {}, false};
    }
    // Judged again on the open descriptor, since the name may have changed its meaning after the
    // first look; fstat() describes what will really be read.
    if (!S_ISREG(status.st_mode)) {
        return LogFileTail{path, true, notARegularFile(status.st_mode), {}, false};
    }
    // A file of 600 KiB (614400 bytes) gives start 90112 and a buffer of 524288 bytes; one of 10
    // KiB gives start 0 and 10240 bytes. For an empty file the loop does not run.
    const qint64 start = std::max<qint64>(0, status.st_size - kMostBytes);
    QByteArray bytes(static_cast<qsizetype>(std::min<qint64>(status.st_size, kMostBytes)), '\0');
    qsizetype filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = ::pread(file.get(), bytes.data() + filled, bytes.size() - filled, start + filled);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return LogFileTail{path, true, systemError(errno), {}, false};
        }
        // The file became shorter after fstat(): what was read is kept, and truncate() drops the
        // unused zero bytes.
        if (got == 0) {
            break;
        }
        filled += got;
    }
    bytes.truncate(filled);
    // Done on bytes, before decoding, because start may fall inside a UTF-8 character, which then
    // goes with the cut line. Without a line break indexOf() gives -1, so 0 bytes are removed.
    if (start > 0) {
        // The first line read is cut: it starts before the part read.
        bytes.remove(0, bytes.indexOf('\n') + 1);
    }
    LogFileTail tail = tailOfLog(path, QString::fromUtf8(bytes), maxLines);
    // tailOfLog() sees only the part read and cannot know that bytes before it were left out, even
    // when fewer than maxLines lines remain.
    tail.truncated = tail.truncated || start > 0;
    return tail;
}

// An empty optional means the report was written. Until rename() succeeds the file at the path is
// untouched, and a failure after the temporary file is made goes through discard(), which removes
// it.
std::optional<QString> writeReportFile(const QString& path, const QByteArray& contents) {
    const QByteArray target = QFile::encodeName(path);
    struct stat seen {};
    const auto refusal = [&]() -> std::optional<QString> {
        if (::lstat(target.constData(), &seen) == 0 && !S_ISREG(seen.st_mode)) {
            return notARegularFile(seen.st_mode);
        }
        return std::nullopt;
    };
    // A link another user planted at the path would have the report replace
    // whatever it points at: refused, never followed.
    if (auto problem = refusal()) {
        return problem;
    }
    const QString folder = QFileInfo(path).absolutePath();
    if (!QFileInfo(folder).isDir()) {
        return QStringLiteral("the folder %1 does not exist").arg(folder);
    }
    // Written whole into a new file of the user's alone, then moved into
    // place in one step.
    QByteArray name =
        QFile::encodeName(folder + QStringLiteral("/.") + QFileInfo(path).fileName()) + ".XXXXXX";
    // mkostemp() puts the name it chose over the X's, so unlink() and rename() below use the real
    // one. For /home/u/report.txt the pattern is /home/u/.report.txt.XXXXXX: the same folder, so
    // that rename() need not cross file systems.
    const Descriptor file(::mkostemp(name.data(), O_CLOEXEC));
    if (!file) {
        return QStringLiteral("no file can be made in %1: %2").arg(folder, systemError(errno));
    }
    // Callers build the problem text first, so errno is read before unlink() can change it.
    const auto discard = [&](const QString& problem) {
        ::unlink(name.constData());
        return std::optional<QString>(problem);
    };
    if (::fchmod(file.get(), 0600) != 0) {
        return discard(systemError(errno));
    }
    qsizetype written = 0;
    while (written < contents.size()) {
        const ssize_t result = ::write(file.get(), contents.constData() + written, contents.size() - written);
        if (result < 0 && errno == EINTR) {
            continue;
        }
        // A write of 0 bytes sets no errno and could repeat without end, so it counts as EIO.
        if (result <= 0) {
            return discard(systemError(result < 0 ? errno : EIO));
        }
        written += result;
    }
    // The contents go to disk before the name does; otherwise a crash after rename() could leave
    // an empty or partial report.
    if (::fsync(file.get()) != 0) {
        return discard(systemError(errno));
    }
    // The path may have changed while the report was written. rename()
    // replaces a link itself, never its target; a link there now is refused
    // all the same.
    if (auto problem = refusal()) {
        return discard(*problem);
    }
    if (::rename(name.constData(), target.constData()) != 0) {
        return discard(systemError(errno));
    }
    return std::nullopt;
}

// The list is also empty when dpkg-query could not be started, since waitForFinished() returns
// false then too.
QStringList probePackageVersions(const QStringList& packages, std::chrono::milliseconds limit) {
    QProcess query;
    // No shell takes part, so ${Package} reaches dpkg-query unexpanded, and the doubled backslash
    // leaves it a \n to turn into a line break itself.
    query.start(
        QStringLiteral("dpkg-query"),
        QStringList{QStringLiteral("--show"), QStringLiteral("--showformat=${Package} ${Version}\\n")} +
            packages);
    if (!query.waitForFinished(static_cast<int>(limit.count()))) {
        query.kill();
        query.waitForFinished(1000);
        return {};
    }
    // dpkg-query exits with 1 when one of them is not installed; it still
    // lists the others.
    return QString::fromUtf8(query.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

ClientsFacts probeRunningClients(const QString& runtimeFolder) {
    ClientsFacts facts{runtimeFolder, {}};
    const QDir folder(runtimeFolder);
    constexpr qint64 kLongestState = 64 * 1024;
    for (const QString& name :
         folder.entryList({QStringLiteral("org.orvanta.Client.*.state")}, QDir::Files, QDir::Name)) {
        QFile file(folder.filePath(name));
        if (!file.open(QIODevice::ReadOnly)) {
            continue;
        }
        std::optional<ClientFacts> client = readClientState(file.read(kLongestState));
        if (!client) {
            continue;
        }
        // The program the process runs: its path, with " (deleted)" once
        // the file it was started from has been replaced.
        char target[4096] = {};
        const QByteArray link = QByteArray("/proc/") + QByteArray::number(client->pid) + "/exe";
        const ssize_t length = ::readlink(link.constData(), target, sizeof(target) - 1);
        // readlink() adds no terminating zero, so the text below is built from the length. A
        // process that has ended gives -1 and is left out.
        if (length <= 0) {
            continue;
        }
        QString running = QFile::decodeName(QByteArray(target, static_cast<int>(length)));
        const QString deletedMark = QStringLiteral(" (deleted)");
        const bool deleted = running.endsWith(deletedMark);
        if (deleted) {
            running.chop(deletedMark.size());
        }
        // Process numbers are reused, so an old state file may name a process that is now
        // something else. A link reading "/usr/bin/orvanta (deleted)" loses its last 10
        // characters, matches a client started from /usr/bin/orvanta and stays listed.
        if (running != client->program) {
            continue;
        }
        struct stat now {};
        // One of three signs is enough: the mark on the link, no file to be found at the path, or
        // a file there with another inode than the state file recorded.
        client->replaced = deleted || ::stat(QFile::encodeName(client->program).constData(), &now) != 0 ||
                           static_cast<qint64>(now.st_ino) != client->programInode;
        facts.clients.push_back(*client);
    }
    return facts;
}

}  // namespace orvanta::check

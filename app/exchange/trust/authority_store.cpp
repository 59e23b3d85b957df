/*
 * Reads the system's certificate authorities on a thread of its own, keeps the latest result as a
 * shared, read-only set, and builds the trust policy that uses it. prepare() starts the thread
 * once; the Reader on it subscribes to changes, reads, publishes each result under one mutex and
 * wakes the callers blocked in current(). They wait on readingDue, which a change notice raises
 * and which drops when a reading ends with no settle timer running. A store built from fixed
 * anchors begins in the finished state, so it has no thread and no wait.
 */
#include "exchange/trust/authority_store.h"

#include <QCryptographicHash>
#include <QLoggingCategory>
#include <QObject>
#include <QThread>
#include <QTimer>
#include <condition_variable>
#include <mutex>

#include "exchange/trust/chain_validation.h"
#include "exchange/trust/system_authorities.h"

namespace orvanta::app {

namespace {

Q_LOGGING_CATEGORY(lcTrust, "orvanta.trust")

QByteArray digestOf(const AuthorityReading& reading) {
    QCryptographicHash digest(QCryptographicHash::Sha256);
    for (const QByteArray& certificate : reading.certificates) {
        digest.addData(certificate);
    }
    // The problem text is hashed too, so a store that fails in a new way counts as changed even
    // when it yields the same certificates.
    digest.addData(reading.problem.toUtf8());
    return digest.result();
}

}  // namespace

// Owned jointly by the store and its Reader. Once construction is over, the fields are read and
// written under mutex; anchors stays null until the first reading ends.
struct AuthorityStore::State {
    mutable std::mutex mutex;
    std::condition_variable readingDone;
    std::shared_ptr<const TrustAnchors> anchors;
    // A reading is under way or due: the first, or one after a change.
    bool readingDue = true;
    bool started = false;
    int readings = 0;
    QByteArray digest;
};

// Reads the source on the store's thread, where it also watches it.
class AuthorityStore::Reader : public QObject {
public:
    Reader(std::unique_ptr<SystemAuthoritySource> source, std::shared_ptr<State> state)
        : source_(std::move(source)), state_(std::move(state)), settle_(this) {
        settle_.setSingleShot(true);
        settle_.setInterval(kSettleTime);
        connect(&settle_, &QTimer::timeout, this, [this] { readNow(); });
    }

    // On the store's thread.
    void begin() {
        // Watching starts before the first read, so that a change landing between the two can
        // still be reported.
        source_->watch([this] {
            {
                const std::lock_guard lock(state_->mutex);
                // Raised before the timer starts, so callers of current() wait through the settle
                // time as well as the reading.
                state_->readingDue = true;
            }
            // Starting a running timer restarts it: a burst of notices ends in one reading,
            // kSettleTime after the last.
            settle_.start();
        });
        readNow();
    }

private:
    void readNow() {
        // Reading and parsing run without the lock, so other threads are held up only by the short
        // locked sections.
        const AuthorityReading reading = source_->read();
        const QByteArray digest = digestOf(reading);
        std::shared_ptr<const TrustAnchors> anchors;
        {
            const std::lock_guard lock(state_->mutex);
            // With an equal digest the parsed anchors are kept: holders go on sharing one object,
            // and nothing is logged.
            if (state_->anchors && digest == state_->digest) {
                anchors = state_->anchors;
            }
        }
        const bool changed = !anchors;
        if (changed) {
            anchors = TrustAnchors::fromDer(reading.certificates, reading.location, reading.problem);
        }
        {
            const std::lock_guard lock(state_->mutex);
            state_->anchors = anchors;
            state_->digest = digest;
            ++state_->readings;
            // A change told while this reading ran is read once it settles.
            state_->readingDue = settle_.isActive();
        }
        state_->readingDone.notify_all();
        if (!changed) {
            return;
        }
        if (!reading.problem.isEmpty()) {
            qCWarning(lcTrust).noquote() << reading.problem;
        } else {
            qCInfo(lcTrust).noquote()
                << QStringLiteral("%1 certificate authorities read from %2%3")
                       .arg(anchors->size())
                       .arg(reading.location,
                            anchors->unreadable() > 0
                                ? QStringLiteral(" (%1 unreadable left out)").arg(anchors->unreadable())
                                : QString());
        }
    }

    std::unique_ptr<SystemAuthoritySource> source_;
    std::shared_ptr<State> state_;
    QTimer settle_;
};

AuthorityStore::AuthorityStore(std::unique_ptr<SystemAuthoritySource> source)
    : state_(std::make_shared<State>()), source_(std::move(source)) {}

AuthorityStore::AuthorityStore(std::shared_ptr<const TrustAnchors> fixed)
    : state_(std::make_shared<State>()) {
    state_->anchors = std::move(fixed);
    state_->readingDue = false;
    state_->started = true;
    state_->readings = 1;
}

AuthorityStore::~AuthorityStore() {
    // Without a started thread there is nothing to stop. quit() lets a reading under way finish,
    // and wait() blocks until the thread has ended.
    if (thread_) {
        thread_->quit();
        thread_->wait();
    }
}

std::shared_ptr<AuthorityStore> AuthorityStore::system() {
    // Never destroyed: its thread serves the process to its end, and a
    // thread stopped during the process's exit would outlive Qt's own.
    static auto* const store =
        new std::shared_ptr<AuthorityStore>(std::make_shared<AuthorityStore>(systemAuthoritySource()));
    return *store;
}

void AuthorityStore::prepare() {
    {
        const std::lock_guard lock(state_->mutex);
        if (state_->started) {
            return;
        }
        // Set under the lock before the thread exists, so of several callers just one goes on to
        // create it.
        state_->started = true;
    }
    thread_ = std::make_unique<QThread>();
    thread_->setObjectName(QStringLiteral("orvanta-authorities"));
    // Made without a parent, since moveToThread() refuses an object that has one; settle_ is its
    // child and moves with it.
    reader_ = new Reader(std::move(source_), state_);
    reader_->moveToThread(thread_.get());
    QObject::connect(thread_.get(), &QThread::finished, reader_, &QObject::deleteLater);
    thread_->start();
    QMetaObject::invokeMethod(
        reader_, [reader = reader_] { reader->begin(); }, Qt::QueuedConnection);
}

std::shared_ptr<const TrustAnchors> AuthorityStore::current() {
    prepare();
    std::unique_lock lock(state_->mutex);
    // The longer limit holds until one reading has finished. When nothing is due, the wait returns
    // at once.
    const bool first = state_->readings == 0;
    const auto limit = first ? std::chrono::duration_cast<std::chrono::milliseconds>(kFirstReadingWait)
                             : std::chrono::duration_cast<std::chrono::milliseconds>(kChangedReadingWait);
    state_->readingDone.wait_for(lock, limit, [this] { return !state_->readingDue; });
    // After a timeout, older anchors are still returned if there are any. This empty set is not
    // stored, so a later call can get the real one.
    if (!state_->anchors) {
        return TrustAnchors::fromDer(
            {}, {},
            QStringLiteral("the system's store of authorities was not read within %1 s")
                .arg(kFirstReadingWait.count()));
    }
    return state_->anchors;
}

int AuthorityStore::readings() const {
    const std::lock_guard lock(state_->mutex);
    return state_->readings;
}

std::shared_ptr<const TrustPolicy> makeTrustPolicy(const LoginSettings& settings) {
    std::shared_ptr<AuthorityStore> authorities =
        settings.trustedRootsPem.isEmpty()
            ? AuthorityStore::system()
            : std::make_shared<AuthorityStore>(TrustAnchors::fromPem(
                  settings.trustedRootsPem, QStringLiteral("the settings' own authorities")));
    return std::make_shared<const TrustPolicy>(settings, std::move(authorities));
}

}  // namespace orvanta::app

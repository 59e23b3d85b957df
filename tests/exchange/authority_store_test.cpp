// The authorities every decision validates against: read once, off the
// calling thread, and again only when the store changes on disk, so that a
// root installed while the client runs counts at the next decision, and a
// decision does no reading of its own.
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "certificate_table.h"
#include "exchange/trust/authority_store.h"
#include "exchange/trust/chain_validation.h"
#include "exchange/trust/linux/debian_authorities.h"
#include "transport_fixture.h"

namespace orvanta::app::transport_tests {
namespace {

using testing::certificateTable;
using testing::ChainRow;

// The Debian store's own body, over a bundle of the test's, counting its
// readings and telling on which thread they ran.
class CountedStore final : public SystemAuthoritySource {
public:
    explicit CountedStore(QString bundle) : store_(std::move(bundle)) {}
    AuthorityReading read() override {
        ++readings;
        readOnCallingThread = readOnCallingThread || QThread::currentThread() == callingThread;
        return store_.read();
    }
    void watch(std::function<void()> changed) override { store_.watch(std::move(changed)); }

    std::atomic<int> readings{0};
    std::atomic<bool> readOnCallingThread{false};
    QThread* callingThread = QThread::currentThread();

private:
    DebianAuthorities store_;
};

const ChainRow& rowNamed(const std::string& name) {
    for (const ChainRow& row : certificateTable()) {
        if (row.name == name) {
            return row;
        }
    }
    throw std::runtime_error("no row " + name);
}

const ChainRow& inOrder() {
    return rowNamed("ChainInOrder");
}

QList<QByteArray> chainOf(const ChainRow& row) {
    QList<QByteArray> chain{row.leaf.der()};
    for (const Credential& certificate : row.sent) {
        chain.append(certificate.der());
    }
    return chain;
}

// As update-ca-certificates writes it: a new file renamed over the old.
void replaceBundle(const QString& path, const QByteArray& pem) {
    QSaveFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(pem);
    ASSERT_TRUE(file.commit());
}

bool validates(AuthorityStore& store, const ChainRow& row) {
    return validateChain(*store.current(), row.host, chainOf(row)).validated();
}

// Waits (polling, bounded) for the store to have read `count` times.
bool waitForReadings(const AuthorityStore& store, int count) {
    for (int waited = 0; waited < 5000; waited += 10) {
        if (store.readings() >= count) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(AuthorityStore, ReadsOnceOffTheCallingThreadAndAgainWhenTheStoreChanges) {
    const ChainRow& row = inOrder();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString bundle = folder.filePath("ca-certificates.crt");
    // Another authority than the one the chain leads to.
    replaceBundle(bundle, rowNamed("P256Root").roots.front().pem() + "\n");

    auto source = std::make_unique<CountedStore>(bundle);
    CountedStore* counted = source.get();
    AuthorityStore store(std::move(source));

    // The first decision waits for the first reading; the next ones read
    // nothing.
    EXPECT_FALSE(validates(store, row));
    for (int i = 0; i < 20; ++i) {
        EXPECT_FALSE(validates(store, row));
    }
    EXPECT_EQ(counted->readings, 1);
    EXPECT_EQ(store.readings(), 1);
    EXPECT_FALSE(counted->readOnCallingThread);

    // A root installed while the client runs counts at the next decision.
    replaceBundle(bundle, QByteArray("# the system's own\n") + row.roots.front().pem());
    ASSERT_TRUE(waitForReadings(store, 2));
    EXPECT_TRUE(validates(store, row));
    // Written in place, too; and taken out again.
    {
        QFile file(bundle);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("");
    }
    ASSERT_TRUE(waitForReadings(store, 3));
    const ChainFindings findings = validateChain(*store.current(), row.host, chainOf(row));
    EXPECT_FALSE(findings.validated());
    EXPECT_TRUE(findings.problems.join("; ").contains("holds no certificate"))
        << findings.problems.join("; ").toStdString();
    EXPECT_FALSE(counted->readOnCallingThread);
}

TEST(AuthorityStore, AStoreThatCannotBeReadValidatesNothingAndSaysWhy) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    AuthorityStore store(std::make_unique<DebianAuthorities>(folder.filePath("missing/ca-certificates.crt")));
    const ChainRow& row = inOrder();
    const ChainFindings findings = validateChain(*store.current(), row.host, chainOf(row));
    EXPECT_FALSE(findings.validated());
    EXPECT_TRUE(findings.problems.join("; ").contains("cannot be read"))
        << findings.problems.join("; ").toStdString();
}

// The bundle as Debian's update-ca-certificates writes it: PEM blocks one
// after another; nothing else in it counts.
TEST(AuthorityStore, TheDebianBundleIsEveryCertificateInIt) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString bundle = folder.filePath("ca-certificates.crt");
    const QByteArray first = certificateTable().front().roots.front().pem();
    const QByteArray second = certificateTable().back().leaf.pem();
    replaceBundle(bundle, first + "some text\n" + second +
                              "-----BEGIN CERTIFICATE-----\nnot base64 !!\n-----END CERTIFICATE-----\n");
    const AuthorityReading reading = DebianAuthorities(bundle).read();
    EXPECT_TRUE(reading.problem.isEmpty()) << reading.problem.toStdString();
    ASSERT_EQ(reading.certificates.size(), 2u);
    EXPECT_EQ(reading.location, bundle);
}

}  // namespace
}  // namespace orvanta::app::transport_tests

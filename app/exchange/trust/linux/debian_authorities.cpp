/*
 * Supplies the authorities the system trusts from one PEM bundle and gives notice when that bundle
 * may have changed. Reading keeps no state: each read opens the path again and hands back
 * certificates, or a problem in words. Watching keeps its watcher in the object, so the notices
 * end when the object is destroyed.
 */
#include "exchange/trust/linux/debian_authorities.h"

#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>

#include "exchange/trust/pem_bundle.h"

namespace orvanta::app {

std::unique_ptr<SystemAuthoritySource> systemAuthoritySource() {
    return std::make_unique<DebianAuthorities>();
}

DebianAuthorities::DebianAuthorities(QString bundle) : bundle_(std::move(bundle)) {}

// Defined here, where QFileSystemWatcher is a complete type, as the unique_ptr needs to delete it.
DebianAuthorities::~DebianAuthorities() = default;

AuthorityReading DebianAuthorities::read() {
    AuthorityReading reading;
    reading.location = bundle_;
    QFile file(bundle_);
    if (!file.open(QIODevice::ReadOnly)) {
        reading.problem = QStringLiteral("the system's store of authorities %1 cannot be read: %2")
                              .arg(bundle_, file.errorString());
        return reading;
    }
    if (file.size() > kMaxBundleBytes) {
        reading.problem = QStringLiteral("the system's store of authorities %1 is larger than %2 MiB")
                              .arg(bundle_)
                              .arg(kMaxBundleBytes / (1024 * 1024));
        return reading;
    }
    reading.certificates = certificatesInPem(file.read(kMaxBundleBytes));
    if (reading.certificates.empty()) {
        reading.problem =
            QStringLiteral("the system's store of authorities %1 holds no certificate").arg(bundle_);
    }
    return reading;
}

void DebianAuthorities::watch(std::function<void()> changed) {
    watcher_ = std::make_unique<QFileSystemWatcher>();
    const QString folder = QFileInfo(bundle_).absolutePath();
    // The folder is watched even while the bundle is missing, since a file that does not exist
    // cannot be; its creation then arrives as a directory change.
    watcher_->addPath(folder);
    if (QFileInfo::exists(bundle_)) {
        watcher_->addPath(bundle_);
    }
    QFileSystemWatcher* watcher = watcher_.get();
    const auto noticed = [this, watcher, changed = std::move(changed)] {
        // A bundle replaced whole is a new file: watch that one from now on.
        if (!watcher->files().contains(bundle_) && QFileInfo::exists(bundle_)) {
            watcher->addPath(bundle_);
        }
        changed();
    };
    // The watcher is the context object too, so both connections go with it. One replacement can
    // raise both signals, and `changed` may then run more than once.
    QObject::connect(watcher, &QFileSystemWatcher::directoryChanged, watcher, noticed);
    QObject::connect(watcher, &QFileSystemWatcher::fileChanged, watcher, noticed);
}

}  // namespace orvanta::app

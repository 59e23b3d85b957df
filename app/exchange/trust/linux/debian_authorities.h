// The Linux body of the system's store of authorities.
#pragma once

#include <QString>
#include <memory>

#include "exchange/trust/system_authorities.h"

class QFileSystemWatcher;

namespace orvanta::app {

// The store as Debian lays it out: update-ca-certificates writes every
// authority the system trusts (Debian's own and an administrator's from
// /usr/local/share/ca-certificates) into one bundle, replacing the file
// whole. The bundle is what is read; its folder is watched, so that a
// replaced bundle is noticed as well as one written in place.
class DebianAuthorities final : public SystemAuthoritySource {
public:
    static constexpr char kBundle[] = "/etc/ssl/certs/ca-certificates.crt";
    // No store holds anywhere near this much; a larger file is not read.
    static constexpr qint64 kMaxBundleBytes = 16 * 1024 * 1024;

    explicit DebianAuthorities(QString bundle = QString::fromLatin1(kBundle));
    ~DebianAuthorities() override;

    AuthorityReading read() override;
    void watch(std::function<void()> changed) override;

private:
    QString bundle_;
    std::unique_ptr<QFileSystemWatcher> watcher_;
};

}  // namespace orvanta::app

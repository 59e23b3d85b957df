// What the Windows client's tests share: running the event loop until
// something holds, the programs beside the test, scratch files.
#pragma once

#include <windows.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <optional>

namespace orvanta::test {

// Turns the event loop until `done` holds or the time is up; whether it held.
inline bool waitFor(const std::function<bool()>& done, int milliseconds) {
    QDeadlineTimer deadline(milliseconds);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        ::Sleep(5);
    }
    return true;
}

// A program built beside the test program.
inline QString besideTheTests(const QString& name) {
    return QDir::toNativeSeparators(QCoreApplication::applicationDirPath() + u'/' + name);
}

// Sets one environment variable for a scope and restores it afterwards.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const QByteArray& value) : name_(name) {
        if (qEnvironmentVariableIsSet(name)) {
            previous_ = qgetenv(name);
        }
        qputenv(name, value);
    }
    ~ScopedVariable() {
        if (previous_) {
            qputenv(name_, *previous_);
        } else {
            qunsetenv(name_);
        }
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
    std::optional<QByteArray> previous_;
};

}  // namespace orvanta::test

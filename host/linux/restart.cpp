/*
 * Carries a running client over into a newly installed program by way of execve. Capture records
 * the arguments and environment at start; ExecInto rebuilds both from that record, adds the
 * window's place as one more variable, ends the children, marks descriptors to close and replaces
 * the program. The program that then runs calls TakeWindowPlace, which reads the variable back
 * through DecodeWindowPlace. Exec keeps the process itself, so children and open descriptors would
 * pass to the new program unless they are dealt with first.
 */
#include "restart.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArrayList>
#include <QFile>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace orvanta::host {

namespace {

// Neither a window smaller than this nor one larger is one the client made.
constexpr int kSmallestSide = 100;
constexpr int kLargestSide = 32768;

// Nothing the old process opened is handed to the new one: descriptors
// from 3 up close on exec. Standard input, output and error stay.
void closeOnExecAboveStandardStreams() {
    // The flag only marks the descriptors, so they stay usable here if the exec then fails. The
    // walk through /proc below does the same one by one when the kernel does not take this call.
    if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0) {
        return;
    }
    DIR* folder = ::opendir("/proc/self/fd");
    if (folder == nullptr) {
        return;
    }
    const int own = ::dirfd(folder);
    while (const dirent* entry = ::readdir(folder)) {
        char* end = nullptr;
        const long descriptor = std::strtol(entry->d_name, &end, 10);
        // The folder also lists "." and "..", which are no numbers, and the descriptor of this
        // very listing, which closedir closes.
        if (end != entry->d_name && *end == '\0' && descriptor > 2 && descriptor != own) {
            const int flags = ::fcntl(static_cast<int>(descriptor), F_GETFD);
            if (flags >= 0) {
                ::fcntl(static_cast<int>(descriptor), F_SETFD, flags | FD_CLOEXEC);
            }
        }
    }
    ::closedir(folder);
}

// The processes this one started (the browser's helpers, a listing still
// running): the new program would never reap them, so they are ended and
// reaped here, asked first and then made to.
void endChildren() {
    // The kernel lists children under the thread that started them, so each thread's list is read.
    // A text such as "812 907 " splits into two numbers and an empty piece, which reads as 0 and
    // is passed over.
    std::vector<pid_t> children;
    DIR* tasks = ::opendir("/proc/self/task");
    if (tasks == nullptr) {
        return;
    }
    while (const dirent* task = ::readdir(tasks)) {
        if (task->d_name[0] == '.') {
            continue;
        }
        QFile list(QStringLiteral("/proc/self/task/%1/children").arg(QString::fromLatin1(task->d_name)));
        if (list.open(QIODevice::ReadOnly)) {
            for (const QByteArray& pid : list.readAll().split(' ')) {
                if (const int number = pid.trimmed().toInt(); number > 0) {
                    children.push_back(number);
                }
            }
        }
    }
    ::closedir(tasks);
    for (const pid_t child : children) {
        ::kill(child, SIGTERM);
    }
    // Thirty rounds of 100 ms: the children together get about three seconds to end by themselves.
    constexpr int kTenthsToEnd = 30;
    for (int tenth = 0; tenth < kTenthsToEnd && !children.empty(); ++tenth) {
        // With WNOHANG the call gives 0 while a child still runs. Its pid (reaped just now) or -1
        // (no child to wait for) both take it off the list.
        std::erase_if(children, [](pid_t child) { return ::waitpid(child, nullptr, WNOHANG) != 0; });
        if (!children.empty()) {
            ::usleep(100000);
        }
    }
    // SIGKILL cannot be caught or ignored, so this wait can do without a time limit.
    for (const pid_t child : children) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
}

// The '=' must follow at once: "DESKTOP_STARTUP_ID=x" matches, "DESKTOP_STARTUP_ID_OLD=x" does
// not. The size check keeps entry[length] inside the text.
bool startsWithName(const std::string& entry, const char* name) {
    const std::size_t length = std::strlen(name);
    return entry.size() > length && entry.compare(0, length, name) == 0 && entry[length] == '=';
}

}  // namespace

// A maximized window at 40,60 of 1280 by 800 gives "40,60,1280,800,maximized". DecodeWindowPlace
// must be changed together with this form.
QByteArray EncodeWindowPlace(const WindowPlace& place) {
    QByteArray text = QByteArray::number(place.geometry.x()) + ',' + QByteArray::number(place.geometry.y()) +
                      ',' + QByteArray::number(place.geometry.width()) + ',' +
                      QByteArray::number(place.geometry.height());
    if (place.maximized) {
        text += ",maximized";
    }
    return text;
}

std::optional<WindowPlace> DecodeWindowPlace(const QByteArray& text) {
    const QByteArrayList parts = text.split(',');
    // A trailing comma also makes five parts, but the last one is then empty and the text is
    // refused.
    if (parts.size() != 4 && !(parts.size() == 5 && parts[4] == "maximized")) {
        return std::nullopt;
    }
    int numbers[4] = {};
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        numbers[i] = parts[i].toInt(&ok);
        if (!ok) {
            return std::nullopt;
        }
    }
    const auto fits = [](int side) { return side >= kSmallestSide && side <= kLargestSide; };
    // Positions may be negative, as on a monitor left of the main one, while a side must lie
    // between the two limits: 99 is refused, 100 is taken.
    if (!fits(numbers[2]) || !fits(numbers[3]) || std::abs(numbers[0]) > kLargestSide ||
        std::abs(numbers[1]) > kLargestSide) {
        return std::nullopt;
    }
    return WindowPlace{QRect(numbers[0], numbers[1], numbers[2], numbers[3]), parts.size() == 5};
}

std::optional<WindowPlace> TakeWindowPlace() {
    if (!qEnvironmentVariableIsSet(kWindowPlaceVariable)) {
        return std::nullopt;
    }
    const QByteArray text = qgetenv(kWindowPlaceVariable);
    // Removed before decoding, so a malformed value leaves the environment as well.
    qunsetenv(kWindowPlaceVariable);
    return DecodeWindowPlace(text);
}

// Copies each text, so later changes to argv or to the environment do not reach what a restart
// uses.
StartingPoint StartingPoint::Capture(int argc, char** argv, char** environment) {
    StartingPoint start;
    for (int i = 0; i < argc; ++i) {
        start.arguments_.emplace_back(argv[i] ? argv[i] : "");
    }
    for (char** entry = environment; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string text = *entry;
        // The launcher's token served this start's window; the place is
        // given anew.
        if (startsWithName(text, "XDG_ACTIVATION_TOKEN") || startsWithName(text, "DESKTOP_STARTUP_ID") ||
            startsWithName(text, kWindowPlaceVariable)) {
            continue;
        }
        start.environment_.push_back(text);
    }
    return start;
}

QString StartingPoint::ExecInto(const QString& program, const WindowPlace& place) const {
    std::vector<std::string> environment = environment_;
    // Added before the pointers below are taken, because growing the vector could move the strings
    // they point into.
    environment.push_back(std::string(kWindowPlaceVariable) + '=' + EncodeWindowPlace(place).toStdString());
    std::vector<char*> argv;
    argv.reserve(arguments_.size() + 1);
    for (const std::string& argument : arguments_) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    // execve finds the end of both arrays by a null pointer, hence the one extra place reserved in
    // each.
    argv.push_back(nullptr);
    std::vector<char*> envp;
    envp.reserve(environment.size() + 1);
    for (const std::string& entry : environment) {
        envp.push_back(const_cast<char*>(entry.c_str()));
    }
    envp.push_back(nullptr);
    // Done last, since it cannot be undone: if execve fails, the caller gets its process back with
    // the children already ended.
    endChildren();
    closeOnExecAboveStandardStreams();
    const QByteArray path = QFile::encodeName(program);
    ::execve(path.constData(), argv.data(), envp.data());
    return QString::fromLocal8Bit(std::strerror(errno));
}

}  // namespace orvanta::host

// Starting the client again, in the same process, into the build installed
// over it: the program file is replaced by its new version, with the
// arguments and environment this one started with, and the window comes
// back where it was.
#pragma once

#include <QByteArray>
#include <QRect>
#include <QString>
#include <optional>
#include <string>
#include <vector>

namespace orvanta::host {

// Where the window was, handed to the build a restart starts.
struct WindowPlace {
    QRect geometry;
    bool maximized = false;

    bool operator==(const WindowPlace&) const = default;
};

// The variable that carries it, read and removed by the new build at start.
inline constexpr char kWindowPlaceVariable[] = "ORVANTA_RESTART_GEOMETRY";

// "x,y,width,height", then ",maximized" for a maximised window.
QByteArray EncodeWindowPlace(const WindowPlace& place);
// Nothing for a text that is no such place, or whose size no window has.
std::optional<WindowPlace> DecodeWindowPlace(const QByteArray& text);

// Reads the window's place from the environment and removes it there, so
// that nothing the client starts sees it.
std::optional<WindowPlace> TakeWindowPlace();

// The arguments and environment the process started with, less what was
// meant for this start only (the launcher's activation token).
class StartingPoint {
public:
    static StartingPoint Capture(int argc, char** argv, char** environment);

    // Replaces this process with `program`, started as this process was,
    // with the window's place added. Returns only when that failed, with
    // the reason.
    QString ExecInto(const QString& program, const WindowPlace& place) const;

    const std::vector<std::string>& arguments() const { return arguments_; }
    const std::vector<std::string>& environment() const { return environment_; }

private:
    std::vector<std::string> arguments_;
    std::vector<std::string> environment_;
};

}  // namespace orvanta::host

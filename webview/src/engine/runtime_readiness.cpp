/*
 * Decides from collected facts alone whether the engine can start, and words the reason when it
 * cannot. The switches are first split out of the flags variable or taken from the arguments;
 * sandboxIsOff then searches them, and its answer matters only for a process run as root.
 */
#include "runtime_readiness.h"

#include <utility>

namespace orvanta::webview {

QStringList browserSwitches(const std::optional<QString>& chromiumFlags,
                            const QStringList& applicationArguments) {
    if (!chromiumFlags) {
        return applicationArguments.mid(1);
    }
    QStringList switches;
    QString current;
    bool quoted = false;
    // Tells an empty quoted switch from mere spacing: a pair of quotes alone yields one empty
    // switch, while several spaces in a row yield none. Quotes are dropped and may stand inside a
    // word, so --a="b c" -d becomes the two switches "--a=b c" and "-d".
    bool started = false;
    for (const QChar character : *chromiumFlags) {
        if (character == u'"') {
            quoted = !quoted;
            started = true;
        } else if (character == u' ' && !quoted) {
            if (started) {
                switches.append(std::exchange(current, {}));
                started = false;
            }
        } else {
            current.append(character);
            started = true;
        }
    }
    // The last switch has no space after it to end it. An unclosed quote also ends here, having
    // taken in the rest of the text.
    if (started) {
        switches.append(current);
    }
    return switches;
}

bool sandboxIsOff(const EngineSurroundings& surroundings) {
    if (surroundings.sandboxVariableSet) {
        return true;
    }
    // The browser takes a switch with one dash or two, and ignores a value.
    for (const QString& browserSwitch : surroundings.browserSwitches) {
        QStringView name(browserSwitch);
        // Without an equals sign indexOf gives -1, and left then keeps the whole text. With one,
        // --no-sandbox=0 is cut to --no-sandbox and still counts as off.
        name = name.left(name.indexOf(u'='));
        if (name == u"--no-sandbox" || name == u"-no-sandbox") {
            return true;
        }
    }
    return false;
}

// The first problem found is the one reported, so a missing helper hides missing resources until
// it is put right.
std::optional<QString> whyTheEngineCannotStart(const EngineSurroundings& surroundings) {
    if (!surroundings.helperExecutable) {
        return QStringLiteral(
                   "The web engine cannot start: its helper program %1 is missing. Install the web engine's "
                   "packages (on Debian: libqt6webenginecore6-bin) or point QTWEBENGINEPROCESS_PATH at it.")
            .arg(surroundings.helperPath);
    }
    if (!surroundings.resourcesPresent) {
        return QStringLiteral(
                   "The web engine cannot start: its resources are missing from %1. Install the web engine's "
                   "packages (on Debian: libqt6webengine6-data) or point QTWEBENGINE_RESOURCES_PATH at them.")
            .arg(surroundings.resourcesFolder);
    }
    if (surroundings.superuser && !sandboxIsOff(surroundings)) {
        // The browser would end the whole process, not only fail to start.
        return QStringLiteral(
            "The web engine cannot start as root with its sandbox on. Run orvanta as an ordinary user, or, "
            "knowing the browser then runs without its sandbox, set QTWEBENGINE_DISABLE_SANDBOX=1.");
    }
    return std::nullopt;
}

}  // namespace orvanta::webview

#include "shell/app_main.h"

#include <QDir>
#include <QFontDatabase>
#include <QQmlEngine>
#include <QUrl>
#include <utility>

#include "dashboard/dashboard_services.h"
#include "login/answer/masked_messages.h"
#include "orvanta/engine_binding.h"
#include "shell/app_composition.h"
#include "shell/app_types.h"

namespace orvanta::app {

namespace {

// The fonts the application brings in its assets: on Windows the icons'
// font, which Linux has from the system.
void addBundledFonts(const QString& assetsFolder) {
    const QDir fonts(assetsFolder + QStringLiteral("/fonts"));
    for (const QString& name : fonts.entryList({QStringLiteral("*.ttf")}, QDir::Files)) {
        QFontDatabase::addApplicationFont(fonts.filePath(name));
    }
}

}  // namespace

void main() {
    // Before anything of the application speaks: every line of the process
    // passes the mask on its way to the support log and standard error.
    maskMessagesOfThisProcess(MessageLines::AsTheyAre);
    engine::Binding* binding = engine::Binding::instance();
    if (binding == nullptr) {
        return;
    }
    AppParts parts;
    parts.browser = publishedBrowserService(*binding);
    parts.assetsUrl = QUrl::fromLocalFile(binding->assetsFolder());
    addBundledFonts(binding->assetsFolder());
    // It lives until the process ends: every screen reaches it.
    static AppComposition composition(std::move(parts));

    // What Qt Quick Controls draw (the "Failed" dialog, the dashboard's
    // title bar) is in the Material style, always dark, whatever the desktop
    // asks: popups and their dimmed background take the theme from the
    // window. Said through the environment, so that the controls' library
    // is loaded only when a screen first uses one, never for the login
    // screen's first frame.
    qputenv("QT_QUICK_CONTROLS_STYLE", "Material");
    qputenv("QT_QUICK_CONTROLS_MATERIAL_THEME", "Dark");
    composition.registerWith(binding->qmlEngine());
    binding->runApp(QUrl(QString::fromLatin1(kShellComponentUrl)));
}

}  // namespace orvanta::app

// The engine resolves the default entry routine by this C name.
ORVANTA_APP_ENTRY void orvanta_app_main() {
    orvanta::app::main();
}

// The login screen as one plain Qt Quick program: the application's own shell
// QML, composition of services and style, set up straight from main with the
// engine's process set-up but no host, engine view or plug-in in between.
// bench_first_frame measures orvanta against it.
#include <QCoreApplication>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickView>
#include <QUrl>
#include <cstdio>
#include <utility>

#include "common/first_frame_announcement.h"
#include "orvanta/engine_api_linux.h"
#include "shell/app_composition.h"
#include "shell/app_types.h"

int main() {
    using namespace orvanta::app;
    // The engine's own process set-up, so that both draw the same way.
    OrvantaEnginePrepareProcess();

    AppParts parts;
    parts.assetsUrl =
        QUrl::fromLocalFile(QCoreApplication::applicationDirPath() + QStringLiteral("/data/app_assets"));
    AppComposition composition(std::move(parts));

    QQuickStyle::setStyle(QStringLiteral("Material"));
    QQuickView view;
    view.setTitle(QStringLiteral("first-frame reference"));
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.setColor(Qt::black);
    orvanta::bench::announceFirstFrame(&view);
    composition.registerWith(*view.engine());
    view.setSource(QUrl(QString::fromLatin1(kShellComponentUrl)));
    if (view.status() != QQuickView::Ready) {
        for (const QQmlError& error : view.errors()) {
            std::fprintf(stderr, "%s\n", qPrintable(error.toString()));
        }
        return 1;
    }
    view.setGeometry(10, 10, 1280, 720);
    view.show();
    return QGuiApplication::exec();
}

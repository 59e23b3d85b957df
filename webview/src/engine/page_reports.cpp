#include "page_reports.h"

#include <QFile>
#include <QLoggingCategory>

namespace orvanta::webview {

namespace {

Q_LOGGING_CATEGORY(lcWebview, "orvanta.webview")

QByteArray resource(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcWebview).noquote() << "the page's announcements are not watched:" << path << "is missing";
        return {};
    }
    return file.readAll();
}

}  // namespace

void PageReports::regionChanged(int region, const QString& text, bool assertive) {
    if (announced_ && region > kFocusedValueSource) {
        announced_(Announcement{
            region, text, assertive ? Announcement::Urgency::Assertive : Announcement::Urgency::Polite});
    }
}

void PageReports::focusedValueChanged(const QString& text) {
    if (announced_) {
        announced_(Announcement{kFocusedValueSource, text, Announcement::Urgency::FocusedValue});
    }
}

void PageReports::escapeNotUsed() {
    if (escaped_) {
        escaped_();
    }
}

QWebEngineScript PageReports::observerScript() {
    static const QString source = [] {
        const QByteArray channel = resource(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
        const QByteArray observer = resource(QStringLiteral(":/orvanta/webview/page_observer.js"));
        return channel.isEmpty() || observer.isEmpty() ? QString()
                                                       : QString::fromUtf8(channel + "\n" + observer);
    }();
    QWebEngineScript script;
    script.setName(QStringLiteral("orvanta-page-observer"));
    script.setSourceCode(source);
    script.setInjectionPoint(QWebEngineScript::DocumentReady);
    script.setWorldId(kWorld);
    script.setRunsOnSubFrames(false);
    return script;
}

}  // namespace orvanta::webview

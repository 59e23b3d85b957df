#pragma once

#include <QObject>
#include <QString>
#include <QWebEngineScript>
#include <functional>

#include "../announcement_pacer.h"

namespace orvanta::webview {

// What the page's observer script (page_observer.js, in the client's own
// script world) reports over the web channel: the page's live regions and
// its focused drop-down list, told as announcements, and Escape that the
// page did not use. The texts come from the page: they are only ever said,
// and the pacer bounds how often and how much.
class PageReports final : public QObject {
    Q_OBJECT
public:
    // The name the script finds this object by on the channel.
    static constexpr char kChannelName[] = "pageReports";
    // The source of the focused control's announcements; regions are
    // numbered from 1 within each document.
    static constexpr int kFocusedValueSource = 0;

    void setAnnouncementHandler(std::function<void(const Announcement& announcement)> handler) {
        announced_ = std::move(handler);
    }
    void setEscapeHandler(std::function<void()> handler) { escaped_ = std::move(handler); }

    Q_INVOKABLE void regionChanged(int region, const QString& text, bool assertive);
    Q_INVOKABLE void focusedValueChanged(const QString& text);
    // Escape went to the page, which neither used it (its scripts did not
    // prevent it) nor had a dialog of its own open or a part in full screen.
    Q_INVOKABLE void escapeNotUsed();

    // The script world the observer runs in: not the page's.
    static constexpr quint32 kWorld = QWebEngineScript::ApplicationWorld;
    // The observer, with the channel's client library before it.
    static QWebEngineScript observerScript();

private:
    std::function<void(const Announcement& announcement)> announced_;
    std::function<void()> escaped_;
};

}  // namespace orvanta::webview

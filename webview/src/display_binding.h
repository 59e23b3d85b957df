#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>

#include "announcement_pacer.h"

namespace orvanta::webview {

// What a display control is bound to: the page item of its controller's
// browser, or none before initialisation and after release, what the page
// asks screen readers to say, and Escape that the page did not use.
class DisplayBinding : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    QQuickItem* pageItem() const { return pageItem_; }
    void setPageItem(QQuickItem* item) {
        if (pageItem_ == item) {
            return;
        }
        pageItem_ = item;
        emit pageItemChanged();
    }

    void announce(const Announcement& announcement) { emit announced(announcement); }

signals:
    void pageItemChanged();
    void announced(const Announcement& announcement);
    // Escape went to the page, which did not use it.
    void escapeNotUsed();

private:
    QPointer<QQuickItem> pageItem_;
};

}  // namespace orvanta::webview

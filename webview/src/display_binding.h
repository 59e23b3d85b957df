#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>

namespace orvanta::webview {

// What a display control is bound to: the page item of its controller's
// browser, or none before initialisation and after release.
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

signals:
    void pageItemChanged();

private:
    QPointer<QQuickItem> pageItem_;
};

}  // namespace orvanta::webview

#pragma once

#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QTimer>

#include "announcement_pacer.h"
#include "display_binding.h"

namespace orvanta::webview {

// The display control: shows the page item of the controller it is bound
// to, filling its own space. The page item itself takes pointer, wheel and
// key input and sets the cursor shapes, and is the page's one place in the
// Tab order; this item hands it focus, takes it back on Escape that the page
// does not use, shows the page to screen readers and says the page's
// announcements.
class BrowserDisplay : public QQuickItem {
    Q_OBJECT
    Q_PROPERTY(QObject* controller READ controller WRITE setController NOTIFY controllerChanged)
    Q_PROPERTY(QString filterQuality READ filterQuality WRITE setFilterQuality NOTIFY filterQualityChanged)
public:
    explicit BrowserDisplay(QQuickItem* parent = nullptr);
    ~BrowserDisplay() override;

    QObject* controller() const { return binding_; }
    void setController(QObject* controller);
    QString filterQuality() const { return filterQuality_; }
    void setFilterQuality(const QString& quality);
    QQuickItem* shownPage() const { return shown_; }
    // Screen readers were told where the focus went in the page.
    void pageFocusTold();

signals:
    void controllerChanged();
    void filterQualityChanged();

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void focusInEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void adoptPageItem();
    void letGoOfPageItem();
    void fitPageItem();
    void watchPageParts();
    void leavePage();
    void takeAnnouncement(const Announcement& announcement);
    void sayDueAnnouncements();

    QPointer<DisplayBinding> binding_;
    QMetaObject::Connection bindingConnection_;
    QMetaObject::Connection announcementConnection_;
    QMetaObject::Connection escapeConnection_;
    QMetaObject::Connection partsConnection_;
    QPointer<QQuickItem> shown_;
    QString filterQuality_ = QStringLiteral("low");
    AnnouncementPacer pacer_;
    QTimer announcementTimer_;
};

}  // namespace orvanta::webview

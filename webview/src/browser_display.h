#pragma once

#include <QPointer>
#include <QQuickItem>
#include <QString>

#include "display_binding.h"

namespace orvanta::webview {

// The display control: shows the page item of the controller it is bound
// to, filling its own space. The page item itself takes pointer, wheel and
// key input and sets the cursor shapes; this item only hands it focus.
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

signals:
    void controllerChanged();
    void filterQualityChanged();

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    void adoptPageItem();
    void letGoOfPageItem();
    void fitPageItem();

    QPointer<DisplayBinding> binding_;
    QMetaObject::Connection bindingConnection_;
    QPointer<QQuickItem> shown_;
    QString filterQuality_ = QStringLiteral("low");
};

}  // namespace orvanta::webview

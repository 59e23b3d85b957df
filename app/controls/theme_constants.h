#pragma once

#include <QtQml/qqmlregistration.h>
#include <QFont>
#include <QObject>
#include <QString>

namespace orvanta::app {

// The code points of the icon font, by the font's own names.
class IconCodes : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the theme's icons")
    Q_PROPERTY(QString person MEMBER person_ CONSTANT FINAL)
    Q_PROPERTY(QString lock MEMBER lock_ CONSTANT FINAL)
    Q_PROPERTY(QString visibility MEMBER visibility_ CONSTANT FINAL)
    Q_PROPERTY(QString visibilityOff MEMBER visibilityOff_ CONSTANT FINAL)
    Q_PROPERTY(QString desktopWindows MEMBER desktopWindows_ CONSTANT FINAL)
    Q_PROPERTY(QString contentCopy MEMBER contentCopy_ CONSTANT FINAL)
    Q_PROPERTY(QString refresh MEMBER refresh_ CONSTANT FINAL)
    Q_PROPERTY(QString logout MEMBER logout_ CONSTANT FINAL)

public:
    using QObject::QObject;

private:
    QString person_ = QStringLiteral("\ue7fd");
    QString lock_ = QStringLiteral("\ue897");
    QString visibility_ = QStringLiteral("\ue8f4");
    QString visibilityOff_ = QStringLiteral("\ue8f5");
    QString desktopWindows_ = QStringLiteral("\ue30c");
    QString contentCopy_ = QStringLiteral("\ue14d");
    QString refresh_ = QStringLiteral("\ue5d5");
    QString logout_ = QStringLiteral("\ue9ba");
};

// What the theme (Theme.qml) takes from C++, so that every binding that reads
// it compiles ahead of time: its type scale as fonts, the monospace family
// this system has, the icon font, the text cursor's blink and the icons. QML
// builds none of these at run time. Constant for the process's life.
class ThemeConstants : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QFont headlineMedium MEMBER headlineMedium_ CONSTANT FINAL)
    Q_PROPERTY(QFont headlineSmall MEMBER headlineSmall_ CONSTANT FINAL)
    Q_PROPERTY(QFont titleLarge MEMBER titleLarge_ CONSTANT FINAL)
    Q_PROPERTY(QFont titleMedium MEMBER titleMedium_ CONSTANT FINAL)
    Q_PROPERTY(QFont bodyLarge MEMBER bodyLarge_ CONSTANT FINAL)
    Q_PROPERTY(QFont bodyMedium MEMBER bodyMedium_ CONSTANT FINAL)
    Q_PROPERTY(QFont bodySmall MEMBER bodySmall_ CONSTANT FINAL)
    Q_PROPERTY(QFont labelLarge MEMBER labelLarge_ CONSTANT FINAL)
    Q_PROPERTY(QFont labelSmall MEMBER labelSmall_ CONSTANT FINAL)
    // "Consolas" where the system has it, else a monospace font that is
    // always there.
    Q_PROPERTY(QString monospaceFamily READ monospaceFamily CONSTANT FINAL)
    // The family of the icon font (see icon_font.h).
    Q_PROPERTY(QString iconFamily READ iconFamily CONSTANT FINAL)
    // The system's cursor blink cycle in milliseconds; 0 for no blinking.
    Q_PROPERTY(int cursorFlashTime READ cursorFlashTime CONSTANT FINAL)
    Q_PROPERTY(orvanta::app::IconCodes* icons READ icons CONSTANT FINAL)

public:
    explicit ThemeConstants(QObject* parent = nullptr);

    QString monospaceFamily() const;
    QString iconFamily() const;
    int cursorFlashTime() const;
    IconCodes* icons() { return &icons_; }

private:
    QFont headlineMedium_;
    QFont headlineSmall_;
    QFont titleLarge_;
    QFont titleMedium_;
    QFont bodyLarge_;
    QFont bodyMedium_;
    QFont bodySmall_;
    QFont labelLarge_;
    QFont labelSmall_;
    IconCodes icons_;
};

// One size of the type scale: a pixel size, a weight and a letter spacing
// (in pixels), the rest of the font the application's.
QFont typeScaleFont(int pixelSize, int weight = QFont::Normal, qreal letterSpacing = 0);

}  // namespace orvanta::app

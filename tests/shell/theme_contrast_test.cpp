// The theme's colours as the screens pair them: every text stands out 4.5:1
// from what it sits on, every icon and control boundary 3:1, also under the
// state layers of hover, keyboard focus and press.
#include <QColor>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>
#include <memory>

#include "contrast.h"
#include "controls/accessible_extras.h"

using namespace orvanta::testing;

// Reads the theme through a small QML object, since its colours are QML properties. initTestCase()
// creates that object once and keeps a pointer to the theme; each row of pairStandsOut_data() then
// names properties of it, which pairStandsOut() looks up by name and measures.
class ThemeContrastTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void pairStandsOut_data();
    void pairStandsOut();

private:
    QColor colour(const QString& role) const;
    double number(const QString& name) const;

    // Declared before the probe so that it is destroyed after it: an object made by the engine
    // must not outlive it.
    QQmlEngine engine_;
    std::unique_ptr<QObject> probe_;
    // Borrowed from the probe's property, not owned here, and null until initTestCase() has run.
    QObject* theme_ = nullptr;
};

void ThemeContrastTest::initTestCase() {
    // The controls' types and the import path must be in place before setData(), which compiles
    // the source and resolves its import of Orvanta.Controls.
    orvanta::app::registerControls();
    orvanta::app::addModuleImportPath(engine_);
    QQmlComponent component(&engine_);
    component.setData(
        "import QtQuick\n"
        "import Orvanta.Controls\n"
        "QtObject { readonly property QtObject theme: Theme }\n",
        QUrl(QStringLiteral("qrc:/orvanta/tests/ThemeProbe.qml")));
    // create() returns null when the source did not compile or an import was not found; the check
    // then prints the component's own errors.
    probe_.reset(component.create());
    QVERIFY2(probe_, qPrintable(component.errorString()));
    theme_ = probe_->property("theme").value<QObject*>();
    QVERIFY(theme_);
}

// Looks the role up at run time, so a misspelt or removed role is not a build error. It comes back
// as an invalid colour, and the warning tells which role it was.
QColor ThemeContrastTest::colour(const QString& role) const {
    const QVariant value = theme_->property(role.toUtf8().constData());
    if (!value.isValid()) {
        qWarning("the theme has no colour role %s", qPrintable(role));
    }
    return value.value<QColor>();
}

// A name the theme does not have gives 0, which pairStandsOut() rejects for a state opacity.
double ThemeContrastTest::number(const QString& name) const {
    return theme_->property(name.toUtf8().constData()).toDouble();
}

// The strings are property names of the theme, not colours, so a change to the theme is measured
// without touching the rows. A new pairing on a screen needs a row of its own here.
void ThemeContrastTest::pairStandsOut_data() {
    // What is drawn, on what; optionally a state layer (a colour at one of
    // the theme's state opacities) between the two.
    QTest::addColumn<QString>("foreground");
    QTest::addColumn<QString>("background");
    QTest::addColumn<QString>("layer");
    QTest::addColumn<QString>("layerOpacity");
    QTest::addColumn<double>("minimum");

    // Adds a row held to the limit for text. The last two arguments go together: the colour of a
    // state layer and the name of its opacity.
    const auto text = [](const char* name, const char* foreground, const char* background,
                         const char* layer = "", const char* layerOpacity = "") {
        QTest::newRow(name) << foreground << background << layer << layerOpacity << kTextContrast;
    };
    // The same for icons, outlines and focus rings, held to the lower limit for graphics.
    const auto graphics = [](const char* name, const char* foreground, const char* background,
                             const char* layer = "", const char* layerOpacity = "") {
        QTest::newRow(name) << foreground << background << layer << layerOpacity << kGraphicsContrast;
    };

    text("text on the page", "contentOnSurface", "background");
    text("heading on the card", "contentOnSurface", "surfaceContainerLow");
    text("subtitle on the card", "contentOnSurfaceVariant", "surfaceContainerLow");
    text("typed text in a field", "contentOnSurface", "surfaceContainerHighest");
    // The layer has the text's own colour, so it draws the background towards the text and leaves
    // less contrast than the plain row above. The other rows with a layer work the same way.
    text("typed text in a hovered field", "contentOnSurface", "surfaceContainerHighest", "contentOnSurface",
         "hoverOpacity");
    text("field label and placeholder", "contentOnSurfaceVariant", "surfaceContainerHighest");
    text("focused field's label", "primary", "surfaceContainerHighest");
    text("selected text", "contentOnPrimary", "primary");
    text("MAC caption", "contentOnSurfaceVariant", "surfaceContainer");
    text("MAC value", "contentOnSurface", "surfaceContainer");
    text("LOGIN", "contentOnPrimary", "primary");
    text("LOGIN pressed", "contentOnPrimary", "primary", "contentOnPrimary", "pressedOpacity");
    text("dialog title", "contentOnSurface", "surfaceContainerHigh");
    text("dialog message", "contentOnSurfaceVariant", "surfaceContainerHigh");
    text("OK", "primary", "surfaceContainerHigh");
    text("OK with the keyboard on it", "primary", "surfaceContainerHigh", "primary", "focusOpacity");
    text("OK pressed", "primary", "surfaceContainerHigh", "primary", "pressedOpacity");
    text("message bar", "inverseOnSurface", "inverseSurface");
    text("title bar", "contentOnSurface", "surfaceContainer");
    text("page notice", "contentOnErrorContainer", "errorContainer");
    text("page notice's Dismiss", "primary", "errorContainer");
    text("page notice's Dismiss with the keyboard on it", "primary", "errorContainer", "primary",
         "focusOpacity");
    text("page notice's Dismiss pressed", "primary", "errorContainer", "primary", "pressedOpacity");
    text("update notice", "contentOnSurface", "surfaceContainerHigh");

    graphics("field icons", "contentOnSurfaceVariant", "surfaceContainerHighest");
    graphics("password toggle with the keyboard on it", "contentOnSurfaceVariant", "surfaceContainerHighest",
             "contentOnSurfaceVariant", "focusOpacity");
    graphics("field outline on the card", "outline", "surfaceContainerLow");
    graphics("focused field outline on the card", "primary", "surfaceContainerLow");
    graphics("LOGIN's container on the card", "primary", "surfaceContainerLow");
    graphics("focus ring on the card", "primary", "surfaceContainerLow");
    graphics("focus ring in the dialog", "primary", "surfaceContainerHigh");
    graphics("focus ring in the title bar", "primary", "surfaceContainer");
    graphics("focus ring on the page notice", "primary", "errorContainer");
    // One row serves both, as they are drawn in the same colour on the same surface.
    graphics("desktop icon and progress ring in the MAC panel", "primary", "surfaceContainer");
    graphics("copy icon", "contentOnSurfaceVariant", "surfaceContainer");
    graphics("copy icon pressed", "contentOnSurfaceVariant", "surfaceContainer", "contentOnSurfaceVariant",
             "pressedOpacity");
    graphics("progress ring on LOGIN", "contentOnPrimary", "primary");
    graphics("dashboard's progress ring", "primary", "background");
    graphics("reload icon", "contentOnSurfaceVariant", "surfaceContainer");
    graphics("reload icon hovered", "contentOnSurfaceVariant", "surfaceContainer", "contentOnSurfaceVariant",
             "hoverOpacity");
    graphics("log-out icon", "logOut", "surfaceContainer");
    graphics("log-out icon with the keyboard on it", "logOut", "surfaceContainer", "logOut", "focusOpacity");
    graphics("log-out icon pressed", "logOut", "surfaceContainer", "logOut", "pressedOpacity");
}

void ThemeContrastTest::pairStandsOut() {
    QFETCH(QString, foreground);
    QFETCH(QString, background);
    QFETCH(QString, layer);
    QFETCH(QString, layerOpacity);
    QFETCH(double, minimum);

    QColor behind = colour(background);
    QVERIFY(behind.isValid());
    // Contrast is measured between two opaque colours; a translucent background would depend on
    // whatever lies beneath it.
    QCOMPARE(behind.alphaF(), 1.0f);
    if (!layer.isEmpty()) {
        // At opacity 0 the layer would change nothing, and the row would only repeat the plain
        // pair.
        QVERIFY(number(layerOpacity) > 0);
        // The layer lies between background and foreground, so it is blended into the background
        // alone and the foreground is then measured against the result.
        behind = over(colour(layer), number(layerOpacity), behind);
    }
    const QColor drawn = colour(foreground);
    QVERIFY(drawn.isValid());
    const double ratio = contrastRatio(drawn, behind);
    // The ratio is rounded for the message only. Against a limit of 4.5, a ratio of 4.496 fails
    // although it is printed as 4.50.
    QVERIFY2(ratio >= minimum, qPrintable(QStringLiteral("%1 on %2: %3:1, needs %4:1")
                                              .arg(drawn.name(), behind.name())
                                              .arg(ratio, 0, 'f', 2)
                                              .arg(minimum)));
}

// The exit status is qExec()'s result, 0 only when no pair failed.
int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    ThemeContrastTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "theme_contrast_test.moc"

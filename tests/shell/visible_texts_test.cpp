// What a moderator reads and sees on the login screen and the dashboard's
// title bar: every visible text in reading order, as drawn (the password's
// bullets, a placeholder, the MAC panel's state), and every icon with the
// control it belongs to, told apart by the icon font's own names. Each text
// and icon also stands out from what it is drawn on.
#include <QtQuickTest/quicktest.h>
#include <QAccessible>
#include <QColor>
#include <QFont>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QQuickItem>
#include <QTest>
#include <QTextLayout>
#include <algorithm>

#include "contrast.h"
#include "screen_harness.h"

using namespace orvanta::app;
using namespace orvanta::app::testing;
using orvanta::testing::contrastRatio;
using orvanta::testing::kGraphicsContrast;
using orvanta::testing::kTextContrast;
using orvanta::testing::over;

namespace {

const QString kAddress = QStringLiteral("00-1A-2B-3C-4D-5E");
// The icon font as the controls register it from its TrueType file: drawn in
// this family, no other form of the font stands in for it.
const QString kIconFont = QStringLiteral("Orvanta Icons");
// The icons the screens may show, by the icon font's names for them.
const QStringList kIconNames = {QStringLiteral("person"),          QStringLiteral("lock"),
                                QStringLiteral("visibility"),      QStringLiteral("visibility_off"),
                                QStringLiteral("desktop_windows"), QStringLiteral("content_copy"),
                                QStringLiteral("refresh"),         QStringLiteral("logout")};

// The states the screens are put in before they are read. Interim is the login screen before an
// address is reported; each other scene is reached from AddressFound by further input.
enum class Scene { Interim, AddressFound, PasswordHidden, PasswordShown, MacCopied, Dashboard };

// The one glyph the font draws for `text`: an icon's code point, or its name
// through the font's ligatures. 0 when the font draws anything else.
quint32 glyphFor(const QFont& font, const QString& text) {
    // Glyph runs exist only once a line has been laid out. They hold the result of shaping, after
    // ligatures and font fallback, so they tell what is really drawn and not what was asked for.
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    // An unformed ligature gives several glyphs, and a fallback font gives another family name;
    // either counts as no icon. The size checks come first because first() must not be called on
    // an empty list.
    if (runs.size() != 1 || runs.first().glyphIndexes().size() != 1 ||
        runs.first().rawFont().familyName() != kIconFont) {
        return 0;
    }
    return runs.first().glyphIndexes().first();
}

// Names an icon by comparing glyph indexes, so an icon written as a code point and one written as
// a ligature name both come out as the same name. Text that draws none of the listed icons is
// reported by its first UTF-16 unit, such as U+0041 for "A", so a failed comparison shows what was
// found.
QString iconName(const QString& glyph) {
    QFont font(kIconFont);
    font.setPixelSize(24);
    const quint32 drawn = glyphFor(font, glyph);
    for (const QString& name : kIconNames) {
        // glyphFor() returns 0 for any failure, so without the test for 0 two failures would
        // compare equal and an unknown icon would pass for a listed one.
        if (drawn != 0 && glyphFor(font, name) == drawn) {
            return name;
        }
    }
    return QStringLiteral("U+%1").arg(glyph.isEmpty() ? 0 : glyph.at(0).unicode(), 4, 16, QLatin1Char('0'));
}

// Red lies at both ends of the hue circle, so 350 and 10 both pass while 20 does not. Greys have
// hue -1, which would pass the hue test; the saturation limit keeps them out.
bool isRed(const QColor& colour) {
    const int hue = colour.hsvHue();
    return colour.hsvSaturationF() > 0.5 && colour.valueF() > 0.5 && (hue <= 15 || hue >= 345);
}

// Opacity multiplies down the item tree: an item at 0.5 inside a parent at 0.5 is drawn at 0.25.
// One transparent ancestor makes the product 0.
double effectiveOpacity(QQuickItem* item) {
    double opacity = 1;
    for (; item; item = item->parentItem()) {
        opacity *= item->opacity();
    }
    return opacity;
}

// The opaque colour an item is drawn on: the nearest enclosing rectangle, or
// background of an enclosing control, that paints one.
QColor colourBehind(QQuickItem* item) {
    for (QQuickItem* ancestor = item->parentItem(); ancestor; ancestor = ancestor->parentItem()) {
        // Items without a background property give a null pointer here, which the loop below
        // skips. A control's background is its child and not an ancestor of the text, so walking
        // up the parents alone would miss it.
        auto* background = ancestor->property("background").value<QQuickItem*>();
        for (QQuickItem* candidate : {background, ancestor}) {
            // An item that is itself its parent's background must not count as what it is drawn
            // on.
            if (candidate == nullptr || !candidate->inherits("QQuickRectangle") || candidate == item) {
                continue;
            }
            const QColor colour = candidate->property("color").value<QColor>();
            // A translucent rectangle does not settle the colour, so the search goes on outwards
            // past it.
            if (colour.alpha() == 255) {
                return colour;
            }
        }
    }
    // The invalid colour means no opaque backdrop was found; the test reports such an item as
    // faint.
    return {};
}

// The text an item shows, or nothing when it is no text.
QString shownText(QQuickItem* item) {
    // displayText is the text after the echo mode is applied, so a hidden password reads as
    // bullets, while the text property would give the typed characters. inherits() also accepts
    // controls derived from these types.
    if (item->inherits("QQuickTextInput")) {
        return item->property("displayText").toString();
    }
    if (item->inherits("QQuickText") || item->inherits("QQuickTextEdit")) {
        return item->property("text").toString();
    }
    return {};
}

// The accessible name of the nearest item, from `item` up, that has one.
QString owner(QQuickItem* item) {
    // The search starts at the item itself. An icon with no named item around it gets an empty
    // owner and is listed by its icon name alone, as desktop_windows is.
    for (; item; item = item->parentItem()) {
        const QString name = ScreenHarness::accessibleName(item);
        if (!name.isEmpty()) {
            return name;
        }
    }
    return {};
}

// One text or icon with its centre in scene coordinates, which inReadingOrder() sorts by.
struct Shown {
    QPointF centre;
    QString what;
};

}  // namespace

// One data-driven test: Qt Test runs the check once for each row its _data slot adds. Q_OBJECT in
// a source file needs the .moc include at the end.
class VisibleTextsTest : public QObject {
    Q_OBJECT

private slots:
    void screenShowsWhatModeratorReads_data();
    void screenShowsWhatModeratorReads();
};

void VisibleTextsTest::screenShowsWhatModeratorReads_data() {
    // The column names and types must match the QFETCH calls in the test.
    QTest::addColumn<Scene>("scene");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QStringList>("icons");

    // With both fields empty, each label is followed by its placeholder.
    const QStringList fieldsAndPanel = {QStringLiteral("Tessivar"),      QStringLiteral("MAC Locked Login"),
                                        QStringLiteral("User ID"),       QStringLiteral("Enter User ID"),
                                        QStringLiteral("Password"),      QStringLiteral("Enter Password"),
                                        QStringLiteral("CURRENT PC MAC")};
    // A typed password replaces its placeholder, and the list stops at the label because the
    // password text comes before the panel's heading. The rows add the rest: five texts here and
    // four there make nine.
    const QStringList typedAndPanel = {QStringLiteral("Tessivar"), QStringLiteral("MAC Locked Login"),
                                       QStringLiteral("User ID"), QStringLiteral("Enter User ID"),
                                       QStringLiteral("Password")};
    // An icon is written as its owner's accessible name, a colon and the icon's name.
    const QStringList fieldIcons = {QStringLiteral("User ID: person"), QStringLiteral("Password: lock")};
    const QString eye = QStringLiteral("Show password: visibility");
    // The button's accessible name changes together with its icon, so both are checked at once.
    const QString struckEye = QStringLiteral("Hide password: visibility_off");
    const QString desktop = QStringLiteral("desktop_windows");
    const QString copy = QStringLiteral("Copy MAC address: content_copy");

    // No copy icon is expected here, as there is no address to copy yet.
    QTest::newRow("discovery running")
        << Scene::Interim
        << fieldsAndPanel + QStringList{QStringLiteral("Fetching MAC Address..."), QStringLiteral("LOGIN")}
        << fieldIcons + QStringList{eye, desktop};
    QTest::newRow("address found") << Scene::AddressFound
                                   << fieldsAndPanel + QStringList{kAddress, QStringLiteral("LOGIN")}
                                   << fieldIcons + QStringList{eye, desktop, copy};
    // Six bullets, one for each character of "s3cret".
    QTest::newRow("password typed, hidden")
        << Scene::PasswordHidden
        << typedAndPanel + QStringList{QStringLiteral("••••••"), QStringLiteral("CURRENT PC MAC"), kAddress,
                                       QStringLiteral("LOGIN")}
        << fieldIcons + QStringList{eye, desktop, copy};
    QTest::newRow("password typed, shown")
        << Scene::PasswordShown
        << typedAndPanel + QStringList{QStringLiteral("s3cret"), QStringLiteral("CURRENT PC MAC"), kAddress,
                                       QStringLiteral("LOGIN")}
        << fieldIcons + QStringList{struckEye, desktop, copy};
    QTest::newRow("address copied") << Scene::MacCopied
                                    << fieldsAndPanel + QStringList{kAddress, QStringLiteral("LOGIN"),
                                                                    QStringLiteral("MAC Copied")}
                                    << fieldIcons + QStringList{eye, desktop, copy};
    // No text of the login screen may remain. North is the last value of the hand-off the test
    // passes in, and only the log out icon is expected in red.
    QTest::newRow("dashboard") << Scene::Dashboard
                               << QStringList{QStringLiteral("North"),
                                              QStringLiteral("Exception: WebView2 Runtime not installed")}
                               << QStringList{QStringLiteral("Reload: refresh"),
                                              QStringLiteral("Log out: logout (red)")};
}

void VisibleTextsTest::screenShowsWhatModeratorReads() {
    QFETCH(Scene, scene);
    QFETCH(QStringList, texts);
    QFETCH(QStringList, icons);

    ScreenHarness shell(kShellUrl, QSize(800, 720));
    // Discovery must have ended before the later steps, so that the panel shows the address and
    // the copy button can be found.
    if (scene != Scene::Interim) {
        shell.discover(kAddress);
        QTRY_VERIFY(!shell.state()->macLoading());
    }
    if (scene == Scene::PasswordHidden || scene == Scene::PasswordShown) {
        shell.typeInto(shell.byAccessibleName(QStringLiteral("Password")), QStringLiteral("s3cret"));
    }
    if (scene == Scene::PasswordShown) {
        shell.click(shell.byAccessibleName(QStringLiteral("Show password")));
    }
    if (scene == Scene::MacCopied) {
        shell.click(shell.byAccessibleName(QStringLiteral("Copy MAC address")));
    }
    if (scene == Scene::Dashboard) {
        shell.openDashboard(SessionHandoff{QStringLiteral("https://centre.test/center/dashboard.php"),
                                           QStringLiteral("s3cr3t"), QStringLiteral("PHPSESSID"),
                                           QStringLiteral("North")});
        // Both waits are needed: the first for the error to appear, the second for the login
        // screen to go, since its texts would otherwise be collected too.
        QTRY_VERIFY(shell.byObjectName(QStringLiteral("dashboardError")));
        QTRY_VERIFY(!shell.loginScreen());
    }

    // Everything drawn in the window once laid out, in reading order, with
    // what it is drawn on.
    QVERIFY(QQuickTest::qWaitForPolish(&shell.view()));
    const QRectF window(QPointF(0, 0), QSizeF(shell.view().size()));
    QList<Shown> shownTexts;
    QList<Shown> shownIcons;
    QStringList faint;
    QStringList bold;
    // A std::function and not a plain lambda, because the visitor has to call itself by name for
    // the children.
    const std::function<void(QQuickItem*)> visit = [&](QQuickItem* item) {
        // Returning here leaves out the whole subtree, as nothing below a hidden or fully
        // transparent item is drawn.
        if (!item->isVisible() || effectiveOpacity(item) <= 0) {
            return;
        }
        const QString text = shownText(item);
        // A control draws its text inside its padding.
        const QRectF area = item->mapRectToScene(QRectF(0, 0, item->width(), item->height())
                                                     .adjusted(item->property("leftPadding").toReal(),
                                                               item->property("topPadding").toReal(),
                                                               -item->property("rightPadding").toReal(),
                                                               -item->property("bottomPadding").toReal()));
        // Items outside the window are not read; one that is partly inside counts. An area without
        // width or height never intersects, so such an item is left out as well.
        if (!text.isEmpty() && area.intersects(window)) {
            const bool icon = item->property("font").value<QFont>().family() == kIconFont;
            const QColor colour = item->property("color").value<QColor>();
            const QColor behind = colourBehind(item);
            // The item's opacity, with that of its ancestors, goes into the colour before it is
            // compared, so faded text is measured as faded.
            const double ratio = contrastRatio(over(colour, effectiveOpacity(item), behind), behind);
            // Icons and text have separate limits. A missing backdrop fails whatever the ratio
            // came out as.
            if (!behind.isValid() || ratio < (icon ? kGraphicsContrast : kTextContrast)) {
                // Collected and not failed at once, so that one run names every faint item. The
                // ratio has two decimals: 3.217 is written as 3.22:1.
                faint.append(QStringLiteral("%1 (%2 on %3, %4:1)")
                                 .arg(icon ? iconName(text) : text, colour.name(), behind.name())
                                 .arg(ratio, 0, 'f', 2));
            }
            if (icon) {
                QString shown = iconName(text);
                const QString name = owner(item);
                shown = name.isEmpty() ? shown : name + QStringLiteral(": ") + shown;
                shownIcons.append({area.center(), isRed(colour) ? shown + QStringLiteral(" (red)") : shown});
            } else {
                shownTexts.append({area.center(), text});
                // Heavier weights than Bold pass as well. The list is only gathered here and
                // checked after the walk.
                if (item->property("font").value<QFont>().weight() >= QFont::Bold) {
                    bold.append(text);
                }
            }
        }
        for (QQuickItem* child : item->childItems()) {
            visit(child);
        }
    };
    visit(shell.view().contentItem());

    // Line by line (a line holds what is centred within a few pixels of its
    // first entry), and from left to right on a line.
    const auto inReadingOrder = [](QList<Shown> shown) {
        // Sorting by height first makes each line a contiguous range, which the loop below can
        // then cut off and sort by itself.
        std::stable_sort(shown.begin(), shown.end(),
                         [](const Shown& a, const Shown& b) { return a.centre.y() < b.centre.y(); });
        QStringList what;
        for (auto line = shown.begin(); line != shown.end();) {
            // The distance is measured from the line's first entry, not from the previous one.
            // With centres at 100, 103 and 105 the first line holds 100 and 103, and 105 starts
            // the next, being more than 4 below 100.
            auto end = std::find_if(line, shown.end(), [&](const Shown& entry) {
                return entry.centre.y() > line->centre.y() + 4;
            });
            std::stable_sort(line, end,
                             [](const Shown& a, const Shown& b) { return a.centre.x() < b.centre.x(); });
            // This loop also moves the outer one on, by leaving line at end. A line always holds
            // at least its first entry, so the outer loop terminates.
            for (; line != end; ++line) {
                what.append(line->what);
            }
        }
        return what;
    };
    // Whole lists are compared, so an extra, missing or misplaced text fails as much as a wrong
    // one.
    QCOMPARE(inReadingOrder(shownTexts), texts);
    QCOMPARE(inReadingOrder(shownIcons), icons);
    QVERIFY2(faint.isEmpty(), qPrintable(faint.join(QStringLiteral("; "))));
    // The heading, the MAC panel's value and LOGIN are set in bold.
    for (const QString& text : {QStringLiteral("Tessivar"), QStringLiteral("Fetching MAC Address..."),
                                kAddress, QStringLiteral("LOGIN")}) {
        // A text is only required to be bold in rows that expect it: the fetching message in the
        // first row alone, and none of the four on the dashboard.
        QVERIFY2(!texts.contains(text) || bold.contains(text),
                 qPrintable(text + QStringLiteral(" is not bold")));
    }
}

// The preparation runs before the application object is built. The exit code is the number of
// failed tests, so 0 means success.
int main(int argc, char** argv) {
    prepareScreenTests();
    QGuiApplication app(argc, argv);
    VisibleTextsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "visible_texts_test.moc"

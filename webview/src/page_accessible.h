// How the page appears to screen readers, built with Qt's public
// accessibility interfaces only.
//
// The web engine hangs the page's nodes under the web view item, with two
// faults: the view's own interface knows no position, so Qt's bridge offers
// screen readers no component for it and a screen reader that reviews the
// window by position (Orca's flat review) skips the whole page; and every
// node places itself from the corner of the window rather than from where
// the view lies in it (the engine maps the scene's origin), so positions and
// hit tests miss by the height of the title bar.
//
// The interface here takes the place of the engine's own for the view: it
// knows where the view is drawn, and stands for the page's nodes through
// proxies that say and do what the nodes do, placed where they are drawn.
// Screen readers meet only the proxies; the event filter (page_accessibility)
// turns the nodes' events into the proxies' events.
#pragma once

#include <QAccessibleObject>
#include <QHash>
#include <QPointer>
#include <QQuickItem>

namespace orvanta::webview {

class BrowserDisplay;

// The interfaces below, for Qt's accessibility factory list; nothing for any
// other object.
QAccessibleInterface* pageAccessibleFactory(const QString& className, QObject* object);

// The page's web view item: where the page is drawn, with the page's
// document beneath it, and the page's announcements.
class PageViewAccessible final : public QAccessibleObject {
public:
    explicit PageViewAccessible(QQuickItem* view);
    ~PageViewAccessible() override;
    PageViewAccessible(const PageViewAccessible&) = delete;
    PageViewAccessible& operator=(const PageViewAccessible&) = delete;

    // The interface `iface` is, when it is one of these; the web engine's
    // own interfaces come from code built without run-time type
    // information, so these say themselves what they are.
    static PageViewAccessible* from(QAccessibleInterface* iface);
    // The page an interface of a page's node (not a proxy) belongs to; none
    // for anything else.
    static PageViewAccessible* pageOfNode(QAccessibleInterface* node);

    QQuickItem* view() const;
    // The display control that shows the page; none for a page not shown
    // (made ahead of need, or let go of).
    BrowserDisplay* display() const;
    // How far the page's nodes are from where they say they are.
    QPoint nodeOffset() const;
    // The proxy that stands for `node`, one of this page's nodes; the same
    // one each time.
    QAccessibleInterface* proxyFor(QAccessibleInterface* node) const;
    // The node `proxy` stands for, or the interface itself when it is none
    // of this page's proxies.
    static QAccessibleInterface* nodeOf(QAccessibleInterface* proxy);
    // The page whose proxy `proxy` is, if it is one.
    static PageViewAccessible* pageOfProxy(QAccessibleInterface* proxy);
    // Whether `node` is a node of a page that the web engine's own interface
    // still stands for: one made ahead of need and never shown.
    static bool isNodeOfUnshownPage(QAccessibleInterface* node);
    // Says `text` as the page's announcement, without moving the focus.
    void announce(const QString& text);

    bool isValid() const override;
    QWindow* window() const override;
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int index) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* focusChild() const override;
    QString text(QAccessible::Text kind) const override;
    QRect rect() const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;

private:
    QList<QAccessibleInterface*> children() const;
    // The page's document: the web engine hangs it on a plain object it
    // makes beneath the view, one for each document the view has held.
    QAccessibleInterface* document() const;
    void forgetGoneNodes() const;

    mutable QAccessible::Id document_ = 0;
    // Node to proxy, by their ids: a node's id is never reused.
    mutable QHash<QAccessible::Id, QAccessible::Id> proxies_;
    mutable qsizetype proxiesAtLastSweep_ = 0;
    QAccessible::Id announcements_ = 0;
};

}  // namespace orvanta::webview

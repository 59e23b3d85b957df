/*
 * Stands between screen readers and the web page drawn by Qt WebEngine. A PageViewAccessible
 * answers for the view and lists as children the page's document, the accessible items the client
 * lays over it and a status bar for announcements. The engine's nodes are met through a NodeProxy
 * each, which looks its node up by id at each question, passes the question on and moves
 * rectangles and points by the page's offset. The view makes proxies on demand, keeps them by node
 * id and deletes them in sweeps and when it goes. Two tables keyed by interface address tell views
 * and proxies from other interfaces.
 */
#include "page_accessible.h"

#include <QHash>
#include <QQuickWindow>

#include "browser_display.h"

namespace orvanta::webview {

namespace {

// The living PageViewAccessible objects by address: the constructor enters each one and the
// destructor takes it out. A lookup only compares the pointer and never follows it, so it answers
// for an interface of an unknown kind as well.
QHash<const QAccessibleInterface*, PageViewAccessible*>& pages() {
    static QHash<const QAccessibleInterface*, PageViewAccessible*> made;
    return made;
}

// The web engine's item that draws the page and takes its input: it has an
// interface of the engine's that only repeats the view's.
bool drawsThePage(const QQuickItem* item) {
    return item->inherits("QtWebEngineCore::RenderWidgetHostViewQtDelegateItem");
}

// Where an item is drawn on the screen, in Qt's device-independent pixels.
QRect screenRectOf(const QQuickItem* item) {
    // An item outside a window has no place on the screen and gets a null rectangle.
    if (item == nullptr || item->window() == nullptr) {
        return {};
    }
    // Corner and size are rounded apart: an item 100.6 wide whose corner falls at 10.4 becomes 10
    // with a width of 101.
    const QPointF corner = item->mapToGlobal(QPointF(0, 0));
    return {corner.toPoint(), QSize(qRound(item->width()), qRound(item->height()))};
}

// A node of a page: the web engine gives each one a plain object of its own.
bool isPageNode(const QAccessibleInterface* iface) {
    // The class must be QObject exactly. A test by inherits() would hold for every object, the
    // view and the client's items included. A NodeProxy has no object, so it is never taken for a
    // node and is not wrapped a second time.
    const QObject* object = iface->object();
    return object != nullptr && object->metaObject() == &QObject::staticMetaObject;
}

// The accessible items beneath `item`, by Qt Quick's rule: an item without
// an interface lends its place to its own children.
void collectAccessibleChildren(const QQuickItem* item, QList<QAccessibleInterface*>* found) {
    // The engine's drawing item is passed over with all that lies beneath it, as the document
    // already stands for what it draws.
    for (QQuickItem* child : item->childItems()) {
        if (drawsThePage(child)) {
            continue;
        }
        // An item with an interface is listed but not entered: its own interface answers for what
        // is beneath it.
        if (QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(child)) {
            found->append(iface);
        } else {
            collectAccessibleChildren(child, found);
        }
    }
}

// Finds the topmost child at a screen point. If children 0 and 2 both cover it, the walk from the
// end meets 2 first and returns it. A child with an empty rectangle is never hit, and null means
// that no child covers the point.
QAccessibleInterface* childContaining(const QAccessibleInterface* parent, int x, int y) {
    // The last one drawn is on top.
    for (int index = parent->childCount() - 1; index >= 0; --index) {
        QAccessibleInterface* child = parent->child(index);
        if (child != nullptr && child->rect().contains(x, y)) {
            return child;
        }
    }
    return nullptr;
}

// One node of the page as screen readers meet it: what the node says and
// does, placed where it is drawn.
class NodeProxy final : public QAccessibleInterface,
                        public QAccessibleActionInterface,
                        public QAccessibleTextInterface,
                        public QAccessibleValueInterface,
                        public QAccessibleTableInterface,
                        public QAccessibleTableCellInterface {
public:
    // Keeps the node's id rather than its pointer, because the engine may delete the node while a
    // screen reader still holds the proxy. Entering the registry is what lets from() recognise
    // this object later.
    NodeProxy(const PageViewAccessible* page, QAccessible::Id node) : page_(page), node_(node) {
        registry().insert(this, this);
    }
    ~NodeProxy() override { registry().remove(this); }
    NodeProxy(const NodeProxy&) = delete;
    NodeProxy& operator=(const NodeProxy&) = delete;

    // Null for anything that is not a living proxy, a null pointer included.
    static NodeProxy* from(QAccessibleInterface* iface) { return registry().value(iface, nullptr); }

    // Looked up anew at each call and null once the node is gone. The result is for use at once
    // and must not be kept.
    QAccessibleInterface* node() const { return QAccessible::accessibleInterface(node_); }
    const PageViewAccessible* page() const { return page_; }

    // --- QAccessibleInterface ---
    bool isValid() const override {
        QAccessibleInterface* real = node();
        return real != nullptr && real->isValid();
    }
    // Without an object the proxy cannot be found through one, so it has to be registered by hand,
    // as proxyFor does, and reached by its id.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return page_->window(); }
    // The node may have gone between a screen reader's questions; what it
    // asks then of the proxy has no answer.
    QAccessibleInterface* parent() const override {
        QAccessibleInterface* real = node();
        QAccessibleInterface* up = real != nullptr ? real->parent() : nullptr;
        if (up == nullptr) {
            return nullptr;
        }
        // The way up ends at the view: the document's parent is the view's own interface, returned
        // as it is. A parent that is a node is given as its proxy, so that walking up meets the
        // same objects as walking down.
        if (PageViewAccessible::from(up) != nullptr || !isPageNode(up)) {
            return up;
        }
        return proxy(up);
    }
    QAccessibleInterface* child(int index) const override {
        QAccessibleInterface* real = node();
        return real != nullptr ? proxy(real->child(index)) : nullptr;
    }
    int childCount() const override {
        QAccessibleInterface* real = node();
        return real != nullptr ? real->childCount() : 0;
    }
    // Takes a proxy and compares it with what child() returns. This works because proxyFor gives
    // the same proxy for a node as long as both live.
    int indexOfChild(const QAccessibleInterface* child) const override {
        auto* other = const_cast<QAccessibleInterface*>(child);
        if (other == nullptr || node() == nullptr) {
            return -1;
        }
        // The engine counts a node's place among all its siblings, hidden
        // ones too, where its children are only the shown ones: what it
        // says holds when that child is found there, and is looked up
        // otherwise.
        const int said = node()->indexOfChild(PageViewAccessible::nodeOf(other));
        // With siblings A (hidden), B and C, the engine may say 1 for B while child(1) is C. The
        // comparison fails and the search below finds B at 0. An answer of -1 goes to the search
        // too.
        if (said >= 0 && this->child(said) == other) {
            return said;
        }
        for (int index = 0, count = childCount(); index < count; ++index) {
            if (this->child(index) == other) {
                return index;
            }
        }
        return -1;
    }
    // The point comes in true screen coordinates and the node compares it with its own, so the
    // offset is taken away here where rect() adds it. With an offset of (200, 120), a question
    // about (310, 210) reaches the node as (110, 90).
    QAccessibleInterface* childAt(int x, int y) const override {
        QAccessibleInterface* real = node();
        const QPoint offset = page_->nodeOffset();
        return real != nullptr ? proxy(real->childAt(x - offset.x(), y - offset.y())) : nullptr;
    }
    QAccessibleInterface* focusChild() const override {
        QAccessibleInterface* real = node();
        return real != nullptr ? proxy(real->focusChild()) : nullptr;
    }
    QString text(QAccessible::Text kind) const override {
        QAccessibleInterface* real = node();
        return real != nullptr ? real->text(kind) : QString();
    }
    void setText(QAccessible::Text kind, const QString& text) override {
        if (QAccessibleInterface* real = node()) {
            real->setText(kind, text);
        }
    }
    QRect rect() const override {
        QAccessibleInterface* real = node();
        return real != nullptr ? moved(real->rect()) : QRect();
    }
    QAccessible::Role role() const override {
        QAccessibleInterface* real = node();
        return real != nullptr ? real->role() : QAccessible::NoRole;
    }
    // A node that is gone reports itself invisible rather than giving an empty state, which would
    // read as a plain, visible element.
    QAccessible::State state() const override {
        QAccessibleInterface* real = node();
        if (real == nullptr) {
            QAccessible::State gone;
            gone.invisible = true;
            return gone;
        }
        return real->state();
    }
    // Offers an interface only if the node offers it now. The methods of these interfaces further
    // down use the node's own without a check, so they are to be called only after this has
    // answered with a pointer and while the node lives.
    void* interface_cast(QAccessible::InterfaceType type) override {
        QAccessibleInterface* real = node();
        if (real == nullptr || real->interface_cast(type) == nullptr) {
            return nullptr;
        }
        // Each base class lies at its own address within the proxy. The cast to the exact base
        // before the pointer becomes void* is needed, since the caller casts it straight back to
        // that type.
        switch (type) {
            case QAccessible::ActionInterface:
                return static_cast<QAccessibleActionInterface*>(this);
            case QAccessible::TextInterface:
                return static_cast<QAccessibleTextInterface*>(this);
            case QAccessible::ValueInterface:
                return static_cast<QAccessibleValueInterface*>(this);
            case QAccessible::TableInterface:
                return static_cast<QAccessibleTableInterface*>(this);
            case QAccessible::TableCellInterface:
                return static_cast<QAccessibleTableCellInterface*>(this);
            default:
                // A kind the proxy does not implement is refused even where the node has it, since
                // the caller would use the pointer as that type.
                return nullptr;
        }
    }

    // --- QAccessibleActionInterface ---
    QStringList actionNames() const override { return node()->actionInterface()->actionNames(); }
    void doAction(const QString& name) override { node()->actionInterface()->doAction(name); }
    QStringList keyBindingsForAction(const QString& name) const override {
        return node()->actionInterface()->keyBindingsForAction(name);
    }
    QString localizedActionName(const QString& name) const override {
        return node()->actionInterface()->localizedActionName(name);
    }
    QString localizedActionDescription(const QString& name) const override {
        return node()->actionInterface()->localizedActionDescription(name);
    }

    // --- QAccessibleTextInterface ---
    void selection(int index, int* start, int* end) const override {
        nodeText()->selection(index, start, end);
    }
    int selectionCount() const override { return nodeText()->selectionCount(); }
    void addSelection(int start, int end) override { nodeText()->addSelection(start, end); }
    void removeSelection(int index) override { nodeText()->removeSelection(index); }
    void setSelection(int index, int start, int end) override { nodeText()->setSelection(index, start, end); }
    int cursorPosition() const override { return nodeText()->cursorPosition(); }
    void setCursorPosition(int position) override { nodeText()->setCursorPosition(position); }
    QString text(int start, int end) const override { return nodeText()->text(start, end); }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int* start,
                             int* end) const override {
        return nodeText()->textBeforeOffset(offset, boundary, start, end);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int* start,
                            int* end) const override {
        return nodeText()->textAfterOffset(offset, boundary, start, end);
    }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* start,
                         int* end) const override {
        return nodeText()->textAtOffset(offset, boundary, start, end);
    }
    int characterCount() const override { return nodeText()->characterCount(); }
    // Rectangles from the node are moved to the screen, and points for the node are moved back, as
    // in offsetAtPoint. Both must use the same offset, or a character's rectangle and the offset
    // found at its centre would disagree.
    QRect characterRect(int offset) const override { return moved(nodeText()->characterRect(offset)); }
    int offsetAtPoint(const QPoint& point) const override {
        return nodeText()->offsetAtPoint(point - page_->nodeOffset());
    }
    void scrollToSubstring(int start, int end) override { nodeText()->scrollToSubstring(start, end); }
    QString attributes(int offset, int* start, int* end) const override {
        // For a text of 12 characters with no attributes, a range given as 0 to 0 becomes 0 to 12.
        // A range that is not empty, or one that comes with attributes, is left as the engine gave
        // it.
        const QString found = nodeText()->attributes(offset, start, end);
        // The web engine names no attributes and an empty range for them; a
        // screen reader that reads a field piece by piece, by the ranges of
        // its attributes, then leaves out the last character. No attributes
        // hold over the whole text.
        if (found.isEmpty() && *start >= *end) {
            *start = 0;
            *end = nodeText()->characterCount();
        }
        return found;
    }

    // --- QAccessibleValueInterface ---
    QVariant currentValue() const override { return nodeValue()->currentValue(); }
    void setCurrentValue(const QVariant& newValue) override { nodeValue()->setCurrentValue(newValue); }
    QVariant maximumValue() const override { return nodeValue()->maximumValue(); }
    QVariant minimumValue() const override { return nodeValue()->minimumValue(); }
    QVariant minimumStepSize() const override { return nodeValue()->minimumStepSize(); }

    // --- QAccessibleTableInterface ---
    QAccessibleInterface* caption() const override { return proxy(nodeTable()->caption()); }
    // Whatever interface a table or cell hands out goes through proxy(), or a screen reader would
    // hold a raw node with an unmoved rectangle, which indexOfChild would not find either.
    QAccessibleInterface* summary() const override { return proxy(nodeTable()->summary()); }
    QAccessibleInterface* cellAt(int row, int column) const override {
        return proxy(nodeTable()->cellAt(row, column));
    }
    int selectedCellCount() const override { return nodeTable()->selectedCellCount(); }
    QList<QAccessibleInterface*> selectedCells() const override {
        return proxies(nodeTable()->selectedCells());
    }
    QString columnDescription(int column) const override { return nodeTable()->columnDescription(column); }
    QString rowDescription(int row) const override { return nodeTable()->rowDescription(row); }
    int selectedColumnCount() const override { return nodeTable()->selectedColumnCount(); }
    int selectedRowCount() const override { return nodeTable()->selectedRowCount(); }
    int columnCount() const override { return nodeTable()->columnCount(); }
    int rowCount() const override { return nodeTable()->rowCount(); }
    QList<int> selectedColumns() const override { return nodeTable()->selectedColumns(); }
    QList<int> selectedRows() const override { return nodeTable()->selectedRows(); }
    bool isColumnSelected(int column) const override { return nodeTable()->isColumnSelected(column); }
    bool isRowSelected(int row) const override { return nodeTable()->isRowSelected(row); }
    bool selectRow(int row) override { return nodeTable()->selectRow(row); }
    bool selectColumn(int column) override { return nodeTable()->selectColumn(column); }
    bool unselectRow(int row) override { return nodeTable()->unselectRow(row); }
    bool unselectColumn(int column) override { return nodeTable()->unselectColumn(column); }
    void modelChange(QAccessibleTableModelChangeEvent* event) override { nodeTable()->modelChange(event); }

    // --- QAccessibleTableCellInterface ---
    bool isSelected() const override { return nodeCell()->isSelected(); }
    QList<QAccessibleInterface*> columnHeaderCells() const override {
        return proxies(nodeCell()->columnHeaderCells());
    }
    QList<QAccessibleInterface*> rowHeaderCells() const override {
        return proxies(nodeCell()->rowHeaderCells());
    }
    int columnIndex() const override { return nodeCell()->columnIndex(); }
    int rowIndex() const override { return nodeCell()->rowIndex(); }
    int columnExtent() const override { return nodeCell()->columnExtent(); }
    int rowExtent() const override { return nodeCell()->rowExtent(); }
    QAccessibleInterface* table() const override { return proxy(nodeCell()->table()); }

private:
    // Separate from the view's own table of proxies: this one answers whether an interface is a
    // proxy at all, whichever page it belongs to.
    static QHash<const QAccessibleInterface*, NodeProxy*>& registry() {
        static QHash<const QAccessibleInterface*, NodeProxy*> made;
        return made;
    }

    QAccessibleInterface* proxy(QAccessibleInterface* real) const { return page_->proxyFor(real); }
    // Keeps the order but leaves out nulls, so the result can be shorter than what the engine
    // listed: three cells of which one is null give two.
    QList<QAccessibleInterface*> proxies(const QList<QAccessibleInterface*>& reals) const {
        QList<QAccessibleInterface*> mapped;
        for (QAccessibleInterface* real : reals) {
            if (QAccessibleInterface* stand = proxy(real)) {
                mapped.append(stand);
            }
        }
        return mapped;
    }
    // A null rectangle means that the node has no place, so it stays as it is and gains no
    // position from the offset.
    QRect moved(const QRect& rect) const {
        return rect.isNull() ? rect : rect.translated(page_->nodeOffset());
    }
    // These four assume a living node that has the interface in question; interface_cast is what
    // establishes both.
    QAccessibleTextInterface* nodeText() const { return node()->textInterface(); }
    QAccessibleValueInterface* nodeValue() const { return node()->valueInterface(); }
    QAccessibleTableInterface* nodeTable() const { return node()->tableInterface(); }
    QAccessibleTableCellInterface* nodeCell() const { return node()->tableCellInterface(); }

    // A plain pointer that is never checked. It holds because the view deletes its proxies in its
    // destructor, so a proxy must not be kept alive beyond its view.
    const PageViewAccessible* page_;
    QAccessible::Id node_;
};

// Says the page's announcements. A notification that shows is what Orca's
// default script speaks without moving its focus; inside a status bar it
// speaks the text alone, without "notification". The notification never
// shows in fact (it has no place on the screen), so a review of the window
// by position never meets it.
class NotificationAccessible final : public QAccessibleInterface {
public:
    // The bar makes this object and deletes it in its own destructor, so the pointer back to it
    // stays good.
    explicit NotificationAccessible(QAccessibleInterface* bar) : bar_(bar) {}

    // Only stores the text. Nothing is heard until the bar sends its events, and it does so after
    // this call.
    void say(const QString& text) { text_ = text; }

    bool isValid() const override { return true; }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return bar_->window(); }
    QAccessibleInterface* parent() const override { return bar_; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    // The announcement is given as the name alone. Other kinds of text stay empty, so it is not
    // found in two places.
    QString text(QAccessible::Text kind) const override {
        return kind == QAccessible::Name ? text_ : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override { return {}; }
    QAccessible::Role role() const override { return QAccessible::Notification; }
    QAccessible::State state() const override {
        QAccessible::State state;
        state.invisible = true;
        return state;
    }

private:
    QAccessibleInterface* bar_;
    QString text_;
};

// The status bar around the notification, always the last child of the view. It owns its single
// child through Qt's registry: registered in the constructor, deleted by id in the destructor.
class AnnouncementsAccessible final : public QAccessibleInterface {
public:
    explicit AnnouncementsAccessible(PageViewAccessible* page) : page_(page) {
        // The bar is still being made here. That does no harm, as the notification's constructor
        // only keeps the pointer.
        notification_ = QAccessible::registerAccessibleInterface(new NotificationAccessible(this));
    }
    ~AnnouncementsAccessible() override { QAccessible::deleteAccessibleInterface(notification_); }
    AnnouncementsAccessible(const AnnouncementsAccessible&) = delete;
    AnnouncementsAccessible& operator=(const AnnouncementsAccessible&) = delete;

    void announce(const QString& text) {
        // The cast holds because the id is set once, in the constructor, and to a
        // NotificationAccessible.
        auto* notification =
            static_cast<NotificationAccessible*>(QAccessible::accessibleInterface(notification_));
        // The text must be in place before the events go out, since a listener may ask for the
        // name while it handles them.
        notification->say(text);
        // The name first, so that a screen reader that keeps names hears
        // the new one; then the showing that it speaks.
        QAccessibleEvent named(notification, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&named);
        QAccessibleEvent shown(notification, QAccessible::ObjectShow);
        QAccessible::updateAccessibility(&shown);
    }

    bool isValid() const override { return true; }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return page_->window(); }
    QAccessibleInterface* parent() const override { return page_; }
    QAccessibleInterface* child(int index) const override {
        return index == 0 ? QAccessible::accessibleInterface(notification_) : nullptr;
    }
    int childCount() const override { return 1; }
    // The null test comes first: were the lookup to give null, a null child would otherwise count
    // as found at 0.
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child != nullptr && child == QAccessible::accessibleInterface(notification_) ? 0 : -1;
    }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text) const override { return {}; }
    void setText(QAccessible::Text, const QString&) override {}
    // An empty rectangle contains no point, so the view's search by position passes the bar over
    // although it is the last child and is tried first.
    QRect rect() const override { return {}; }
    QAccessible::Role role() const override { return QAccessible::StatusBar; }
    QAccessible::State state() const override {
        QAccessible::State state;
        state.invisible = true;
        return state;
    }

private:
    PageViewAccessible* page_;
    QAccessible::Id notification_ = 0;
};

}  // namespace

// A null answer leaves the object to the next factory in Qt's list. A new interface is handed over
// to Qt, which keeps and deletes it.
QAccessibleInterface* pageAccessibleFactory(const QString&, QObject* object) {
    // By the object, not the class name Qt asks for: the web engine's own
    // factory answers for the view whatever the name (the view's QML type's
    // name comes first), so this one must too, being asked before it.
    if (object != nullptr && object->inherits("QQuickWebEngineView")) {
        return new PageViewAccessible(static_cast<QQuickItem*>(object));
    }
    return nullptr;
}

// Entered in the table at once, because from() is how the rest of the code tells this interface
// from the engine's own for the same view. The status bar is made here too and lives as long as
// the view's interface, so announcements come from the same object each time.
PageViewAccessible::PageViewAccessible(QQuickItem* view) : QAccessibleObject(view) {
    pages().insert(this, this);
    announcements_ = QAccessible::registerAccessibleInterface(new AnnouncementsAccessible(this));
}

// The proxies and the status bar point back here without owning the view, so they must be deleted
// before this object is gone.
PageViewAccessible::~PageViewAccessible() {
    pages().remove(this);
    QAccessible::deleteAccessibleInterface(announcements_);
    for (const QAccessible::Id proxy : std::as_const(proxies_)) {
        QAccessible::deleteAccessibleInterface(proxy);
    }
}

PageViewAccessible* PageViewAccessible::from(QAccessibleInterface* iface) {
    return pages().value(iface, nullptr);
}

// Climbs from a raw node to its view's interface. Null for a proxy, for an item of the client's
// and for a page whose view still has the engine's own interface.
PageViewAccessible* PageViewAccessible::pageOfNode(QAccessibleInterface* node) {
    // Deep enough for any page; a loop in a broken tree ends here too.
    constexpr int kDeepest = 512;
    int depth = 0;
    for (QAccessibleInterface* up = node;
         up != nullptr && up->isValid() && isPageNode(up) && depth < kDeepest; ++depth) {
        // The parent is checked for being a view before the loop's condition sees it; the view is
        // no plain object, so the condition would end the walk first. For a text in a paragraph of
        // the document, the third step up reaches the view.
        up = up->parent();
        if (PageViewAccessible* page = up != nullptr ? from(up) : nullptr) {
            return page;
        }
    }
    return nullptr;
}

// Null once the view has been destroyed, as QAccessibleObject does not keep its object alive.
QQuickItem* PageViewAccessible::view() const {
    return static_cast<QQuickItem*>(object());
}

// A view counts as shown only while it hangs in a BrowserDisplay that names it as its shown page.
// One made ahead of need, or already let go, gives null, which callers read as not shown.
BrowserDisplay* PageViewAccessible::display() const {
    auto* display = view() != nullptr ? qobject_cast<BrowserDisplay*>(view()->parentItem()) : nullptr;
    return display != nullptr && display->shownPage() == view() ? display : nullptr;
}

QPoint PageViewAccessible::nodeOffset() const {
    if (view() == nullptr || view()->window() == nullptr) {
        return {};
    }
    // The web engine places the page's nodes from the corner of the window
    // (it maps the scene's origin, not the view's), and from where the
    // window was when the view last changed its own geometry (a window
    // moved as a whole leaves it where it was). Its document covers the
    // view: the nodes lie off by as much as the document lies off from the
    // view.
    const QRect said = document() != nullptr ? document()->rect() : QRect();
    // Without a document to measure by, the view's place within the window is used: nodes counted
    // from the window's corner are off by just that much.
    if (said.isNull()) {
        return view()->mapToScene(QPointF(0, 0)).toPoint();
    }
    // If the view is at (300, 200) on the screen and the document says (100, 80), the offset is
    // (200, 120), and a node that says (110, 90) lies at (310, 210). It is worked out at each
    // call, so it follows a window that moves.
    return screenRectOf(view()).topLeft() - said.topLeft();
}

// Gives one stable proxy for each living node. Screen readers remember objects by identity and
// indexOfChild compares pointers, so a fresh proxy at each call would break both.
QAccessibleInterface* PageViewAccessible::proxyFor(QAccessibleInterface* node) const {
    if (node == nullptr) {
        return nullptr;
    }
    if (!isPageNode(node)) {
        // Already a proxy, or none of the page's nodes.
        return node;
    }
    const QAccessible::Id nodeId = QAccessible::uniqueId(node);
    // An unknown node gives id 0, which stands for no interface, so one test covers both a node
    // not met before and a proxy that has been deleted.
    if (QAccessibleInterface* known = QAccessible::accessibleInterface(proxies_.value(nodeId, 0))) {
        return known;
    }
    // The sweep runs before the new proxy is entered, so it cannot touch the one about to be
    // returned.
    forgetGoneNodes();
    const QAccessible::Id made = QAccessible::registerAccessibleInterface(new NodeProxy(this, nodeId));
    proxies_.insert(nodeId, made);
    return QAccessible::accessibleInterface(made);
}

void PageViewAccessible::forgetGoneNodes() const {
    // Nodes go without a word to the view; their proxies go, in one sweep,
    // whenever there are twice as many as after the last one.
    if (proxies_.size() < 2 * std::max<qsizetype>(proxiesAtLastSweep_, 256)) {
        // The first sweep comes at 512 proxies. If 300 remain, the next comes at 600; if 100
        // remain, it comes at 512 again. Small pages are thus never swept, and the cost is spread
        // over many new nodes.
        return;
    }
    for (auto it = proxies_.begin(); it != proxies_.end();) {
        // The key is the node's id; when it no longer leads to an interface, the node is gone. The
        // proxy is deleted before its entry, which holds the only id to reach it by.
        if (QAccessible::accessibleInterface(it.key()) == nullptr) {
            QAccessible::deleteAccessibleInterface(it.value());
            it = proxies_.erase(it);
        } else {
            ++it;
        }
    }
    proxiesAtLastSweep_ = proxies_.size();
}

// An interface that is not a proxy comes back unchanged, so callers need not know which kind they
// hold. A proxy whose node is gone gives null.
QAccessibleInterface* PageViewAccessible::nodeOf(QAccessibleInterface* proxy) {
    NodeProxy* stand = NodeProxy::from(proxy);
    return stand != nullptr ? stand->node() : proxy;
}

// The proxy holds its view as const because proxyFor is a const method. The view itself is made
// non-const by the factory, so the cast takes away nothing real.
PageViewAccessible* PageViewAccessible::pageOfProxy(QAccessibleInterface* proxy) {
    NodeProxy* stand = NodeProxy::from(proxy);
    return stand != nullptr ? const_cast<PageViewAccessible*>(stand->page()) : nullptr;
}

// Tells a node whose view still answers with the engine's own interface rather than a
// PageViewAccessible. It does not ask display(): a node beneath one of our views gives false,
// whether that view is shown or not.
bool PageViewAccessible::isNodeOfUnshownPage(QAccessibleInterface* node) {
    constexpr int kDeepest = 512;
    int depth = 0;
    QAccessibleInterface* up = node;
    while (up != nullptr && up->isValid() && isPageNode(up) && depth++ < kDeepest) {
        up = up->parent();
    }
    // If no step was taken, the interface was no valid node to begin with. If the walk stopped at
    // its depth limit, it stands on a plain object and the class test below fails.
    if (up == node || up == nullptr || from(up) != nullptr) {
        return false;
    }
    return up->object() != nullptr && up->object()->inherits("QQuickWebEngineView");
}

void PageViewAccessible::announce(const QString& text) {
    static_cast<AnnouncementsAccessible*>(QAccessible::accessibleInterface(announcements_))->announce(text);
}

bool PageViewAccessible::isValid() const {
    return QAccessibleObject::isValid() && view() != nullptr;
}

// Needs a living view, as parent() does: check isValid() first where the view may be gone.
QWindow* PageViewAccessible::window() const {
    return view()->window();
}

QAccessibleInterface* PageViewAccessible::parent() const {
    // Qt Quick's rule: the nearest ancestor that has an interface, or the
    // window at the top.
    QQuickWindow* window = view()->window();
    // The root is compared before its interface is asked for, so the window itself is named as
    // parent and not its content item. Outside a window the root is null, and the walk ends at the
    // first ancestor with an interface or gives null.
    QQuickItem* root = window != nullptr ? window->contentItem() : nullptr;
    for (QQuickItem* up = view()->parentItem(); up != nullptr; up = up->parentItem()) {
        if (up == root) {
            return QAccessible::queryAccessibleInterface(window);
        }
        if (QAccessibleInterface* found = QAccessible::queryAccessibleInterface(up)) {
            return found;
        }
    }
    return nullptr;
}

// Finds the page's root node and remembers its id. The remembered one is used only while it is
// valid and its object is still a child of this view; otherwise the children are searched again.
QAccessibleInterface* PageViewAccessible::document() const {
    if (QAccessibleInterface* known = QAccessible::accessibleInterface(document_);
        known != nullptr && known->isValid() && known->object() != nullptr &&
        known->object()->parent() == view()) {
        return known;
    }
    // Cleared before the search, so that a search that finds nothing leaves no old id behind.
    document_ = 0;
    // The newest document is the last one made.
    const QObjectList& made = view()->children();
    for (auto it = made.crbegin(); it != made.crend(); ++it) {
        QObject* candidate = *it;
        // Other children are skipped before Qt is asked about them, since asking can create an
        // interface for an object that has none.
        if (candidate->metaObject() != &QObject::staticMetaObject) {
            continue;
        }
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(candidate);
        if (iface != nullptr && iface->isValid() && iface->role() == QAccessible::WebDocument) {
            document_ = QAccessible::uniqueId(iface);
            return iface;
        }
    }
    return nullptr;
}

// Built anew at each call, and its order is what the index methods count by. With a document and
// one notice, the document is 0, the notice 1 and the status bar 2; before there is a document,
// the notice is 0 and the bar 1.
QList<QAccessibleInterface*> PageViewAccessible::children() const {
    QList<QAccessibleInterface*> found;
    if (QAccessibleInterface* page = document()) {
        found.append(proxyFor(page));
    }
    // What the client draws over the page (the notice of a refused
    // navigation) comes after it, and the page's announcements last.
    collectAccessibleChildren(view(), &found);
    found.append(QAccessible::accessibleInterface(announcements_));
    return found;
}

// The list may have shrunk since the caller asked for the count, so an index out of range gives
// null.
QAccessibleInterface* PageViewAccessible::child(int index) const {
    const QList<QAccessibleInterface*> found = children();
    return index >= 0 && index < found.size() ? found.at(index) : nullptr;
}

int PageViewAccessible::childCount() const {
    return static_cast<int>(children().size());
}

// Compares with what child() returns: a node's proxy is found, while the raw node gives -1.
int PageViewAccessible::indexOfChild(const QAccessibleInterface* child) const {
    return static_cast<int>(children().indexOf(const_cast<QAccessibleInterface*>(child)));
}

// Goes from the end of the list, so an item the client draws over the page is hit before the
// document beneath it.
QAccessibleInterface* PageViewAccessible::childAt(int x, int y) const {
    return childContaining(this, x, y);
}

// Only the document is asked. A focus on something the client draws over the page is not reported
// here.
QAccessibleInterface* PageViewAccessible::focusChild() const {
    QAccessibleInterface* page = document();
    return page != nullptr ? proxyFor(page->focusChild()) : nullptr;
}

QString PageViewAccessible::text(QAccessible::Text) const {
    return {};
}

QRect PageViewAccessible::rect() const {
    return screenRectOf(view());
}

QAccessible::Role PageViewAccessible::role() const {
    return QAccessible::Client;
}

QAccessible::State PageViewAccessible::state() const {
    QAccessible::State state;
    const QQuickItem* item = view();
    // The test of display() must come first: it is null when the view is gone, and that keeps the
    // tests after it from following a null item.
    if (display() == nullptr || !item->isVisible() || item->window() == nullptr ||
        !item->window()->isVisible()) {
        state.invisible = true;
    }
    return state;
}

}  // namespace orvanta::webview

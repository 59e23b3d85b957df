import QtQuick
import Orvanta.Controls

// The shell's navigator: one page at a time, each new page replacing the one
// before with the standard page transition (the new page slides in from the
// right as it fades in, the old one slides to the left as it fades out).
// Both pages are on screen while it runs, and the old one is destroyed when
// it ends, so a screen that is replaced stays mounted until then. The
// keyboard goes to the new page at once; pointer presses wait for the end.
FocusScope {
    id: stack

    // The page shown, or coming in.
    property Item currentItem: null
    // The page going out while the transition runs.
    property Item leavingItem: null
    // A replace never adds a page: one once the first is shown.
    readonly property int depth: stack.currentItem ? 1 : 0
    readonly property bool busy: transition.running
    readonly property int transitionDuration: 200

    // Replaces the page shown with a new object of `page`, a component.
    function replaceWith(page: Component) {
        stack.show(page.createObject(stack) as Item)
    }

    // The same with the component at `url`, loaded when first needed.
    function replaceWithUrl(url: string) {
        stack.show(LateComponents.create(url, stack) as Item)
    }

    // Loads the component at `url` for a later replaceWithUrl().
    function prepareUrl(url: string) {
        LateComponents.prepare(url, stack)
    }

    // (What follows reads the pages through the stack's properties each
    // time rather than through local names, which the compiler of this Qt
    // version cannot yet follow from a test to a write.)
    function show(page: Item) {
        // A replace during a transition ends that one first.
        if (transition.running) {
            transition.complete()
            stack.disposeLeaving()
        }
        stack.leavingItem = stack.currentItem
        stack.currentItem = page
        if (!stack.currentItem) {
            // The new page could not be made (its reasons are in the log):
            // the old one stays.
            stack.currentItem = stack.leavingItem
            stack.leavingItem = null
            return
        }
        stack.currentItem.width = stack.width
        stack.currentItem.height = stack.height
        stack.currentItem.focus = true
        if (stack.leavingItem) {
            transition.start()
        }
    }

    function disposeLeaving() {
        if (stack.leavingItem) {
            stack.leavingItem.visible = false
            stack.leavingItem.destroy()
            stack.leavingItem = null
        }
    }

    function fit() {
        if (stack.currentItem) {
            stack.currentItem.width = stack.width
            stack.currentItem.height = stack.height
        }
        if (stack.leavingItem) {
            stack.leavingItem.width = stack.width
            stack.leavingItem.height = stack.height
        }
    }

    onWidthChanged: stack.fit()
    onHeightChanged: stack.fit()

    ParallelAnimation {
        id: transition
        NumberAnimation {
            id: enterX
            target: stack.currentItem
            property: "x"
            from: stack.width / 2
            to: 0
            duration: stack.transitionDuration
            easing.type: Easing.OutCubic
        }
        NumberAnimation {
            id: enterOpacity
            target: stack.currentItem
            property: "opacity"
            from: 0
            to: 1
            duration: stack.transitionDuration
            easing.type: Easing.OutCubic
        }
        NumberAnimation {
            id: exitX
            target: stack.leavingItem
            property: "x"
            from: 0
            to: -stack.width / 2
            duration: stack.transitionDuration
            easing.type: Easing.OutCubic
        }
        NumberAnimation {
            id: exitOpacity
            target: stack.leavingItem
            property: "opacity"
            from: 1
            to: 0
            duration: stack.transitionDuration
            easing.type: Easing.OutCubic
        }
        onFinished: stack.disposeLeaving()
    }

    // Above both pages while they move: a press meant for the old page must
    // not land on either.
    MouseArea {
        anchors.fill: parent
        z: 1
        enabled: stack.busy
        visible: stack.busy
        acceptedButtons: Qt.AllButtons
        hoverEnabled: true
    }
}

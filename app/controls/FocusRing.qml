import QtQuick

// Material 3's focus indicator: a ring just outside a control's shape, shown
// while the control has the keyboard because the keyboard brought it there
// (`shown: control.visualFocus`). Place it inside the control's background
// and give it the control's radius.
Rectangle {
    id: ring

    property bool shown: false
    property real controlRadius: 0
    readonly property real offset: 2

    anchors.fill: parent
    anchors.margins: -(ring.offset + Theme.focusRingWidth)
    radius: ring.controlRadius + ring.offset + Theme.focusRingWidth
    color: "transparent"
    border.color: Theme.primary
    border.width: Theme.focusRingWidth
    visible: ring.shown
}

import QtQuick

// Material 3's focus indicator: a ring just outside a control's shape, shown
// while the control has the keyboard because the keyboard brought it there.
// Place it inside the control's background and give it the control's radius.
Rectangle {
    // Any control; the linter cannot follow a style's controls back to
    // Control, so where it reads one's own properties it is told so.
    property Item control
    property real controlRadius: 0
    readonly property real offset: 2

    anchors.fill: parent
    anchors.margins: -(offset + Theme.focusRingWidth)
    radius: controlRadius + offset + Theme.focusRingWidth
    color: "transparent"
    border.color: Theme.primary
    border.width: Theme.focusRingWidth
    visible: control !== null && control.visualFocus // qmllint disable type
}

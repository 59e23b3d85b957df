import QtQuick

// Material 3's state layer: the content colour laid over a control's
// container, stronger as the pointer hovers, the keyboard focuses and a
// press lands.
Rectangle {
    // Any button; the linter cannot follow a style's buttons back to
    // AbstractButton, so where it reads one's own properties it is told so.
    property Item control
    property color contentColor: Theme.contentOnSurface

    color: contentColor
    // qmllint disable type
    opacity: control === null || !control.enabled ? 0
             : control.pressed ? Theme.pressedOpacity
             : control.visualFocus ? Theme.focusOpacity
             : control.hovered ? Theme.hoverOpacity : 0
    // qmllint enable type
    Behavior on opacity {
        NumberAnimation { duration: 90 }
    }
}

import QtQuick

// Material 3's state layer: the content colour laid over a control's
// container, stronger as the pointer hovers, the keyboard focuses and a
// press lands.
Rectangle {
    property Item control
    property color contentColor: Theme.contentOnSurface

    color: contentColor
    opacity: control === null || !control.enabled ? 0
             : control.pressed ? Theme.pressedOpacity
             : control.visualFocus ? Theme.focusOpacity
             : control.hovered ? Theme.hoverOpacity : 0
    Behavior on opacity {
        NumberAnimation { duration: 90 }
    }
}

import QtQuick

// Material 3's state layer: the content colour laid over a control's
// container, stronger as the pointer hovers, the keyboard focuses and a
// press lands. The control tells it its state:
//   StateLayer { pressed: control.pressed; hovered: control.hovered
//                visualFocus: control.visualFocus; contentColor: ... }
// A disabled control's layer shows nothing.
Rectangle {
    id: layer

    property bool pressed: false
    property bool hovered: false
    property bool visualFocus: false
    property color contentColor: Theme.contentOnSurface

    color: layer.contentColor
    opacity: !layer.enabled ? 0
             : layer.pressed ? Theme.pressedOpacity
             : layer.visualFocus ? Theme.focusOpacity
             : layer.hovered ? Theme.hoverOpacity : 0
    Behavior on opacity {
        NumberAnimation { duration: 90 }
    }
}

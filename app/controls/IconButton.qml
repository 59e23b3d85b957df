import QtQuick
import Orvanta.Controls

// Material 3's standard icon button: one icon in a round state layer. It has
// no label: give it an Accessible.name that says what pressing it does.
// Space, Return and Enter press it, and so does a screen reader. Drawn on Qt
// Quick's items alone: no style or template is loaded for it.
PressableItem {
    id: control

    property string glyph
    property color iconColor: Theme.contentOnSurfaceVariant

    implicitWidth: Theme.touchTarget
    implicitHeight: Theme.touchTarget

    Accessible.role: Accessible.Button
    Accessible.focusable: true
    Accessible.onPressAction: control.click()

    Item {
        id: circle
        anchors.centerIn: parent
        width: 40
        height: 40
        StateLayer {
            anchors.fill: parent
            radius: circle.width / 2
            pressed: control.pressed
            hovered: control.hovered
            visualFocus: control.visualFocus
            contentColor: control.iconColor
        }
        FocusRing {
            shown: control.visualFocus
            controlRadius: circle.width / 2
        }
    }
    Glyph {
        anchors.centerIn: parent
        text: control.glyph
        color: control.iconColor
        opacity: control.enabled ? 1 : Theme.disabledContentOpacity
    }
}

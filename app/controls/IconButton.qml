import QtQuick
import QtQuick.Controls

// Material 3's standard icon button: one icon in a round state layer. It has
// no label: give it an Accessible.name that says what pressing it does.
// Space, Return and Enter press it, and so does a screen reader.
ToolButton {
    id: control

    property string glyph
    property color iconColor: Theme.contentOnSurfaceVariant

    implicitWidth: Theme.touchTarget
    implicitHeight: Theme.touchTarget
    padding: 0

    Keys.onReturnPressed: control.clicked()
    Keys.onEnterPressed: control.clicked()
    // A screen reader's "press": Qt 6.4 leaves it unanswered for buttons.
    Accessible.onPressAction: control.clicked()

    contentItem: Glyph {
        text: control.glyph
        color: control.iconColor
        opacity: control.enabled ? 1 : Theme.disabledContentOpacity
    }

    background: Item {
        implicitWidth: Theme.touchTarget
        implicitHeight: Theme.touchTarget
        Item {
            anchors.centerIn: parent
            width: 40
            height: 40
            StateLayer {
                anchors.fill: parent
                radius: width / 2
                control: control
                contentColor: control.iconColor
            }
            FocusRing {
                control: control
                controlRadius: parent.width / 2
            }
        }
    }
}

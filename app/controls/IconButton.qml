import QtQuick
import QtQuick.Templates as T

// Material 3's standard icon button: one icon in a round state layer. It has
// no label: give it an Accessible.name that says what pressing it does.
// Space, Return and Enter press it, and so does a screen reader. Drawn on Qt
// Quick's templates alone: no style is loaded for it.
T.ToolButton {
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

    background: Item { // qmllint disable deferred-property-id
        implicitWidth: Theme.touchTarget
        implicitHeight: Theme.touchTarget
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
    }
}

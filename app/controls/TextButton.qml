import QtQuick
import QtQuick.Templates as T

// Material 3's text button: a label in the primary colour on a fully rounded
// state layer, for a dialog's actions. Space, Return and Enter press it, and
// so does a screen reader.
T.Button {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)

    implicitHeight: 40
    padding: 12
    leftPadding: 12
    rightPadding: 12
    topInset: 0
    bottomInset: 0
    font.pixelSize: Theme.labelLarge.pixelSize
    font.weight: Theme.labelLarge.weight
    font.letterSpacing: Theme.labelLarge.letterSpacing
    font.capitalization: Font.AllUppercase

    Accessible.name: text
    Keys.onReturnPressed: control.clicked()
    Keys.onEnterPressed: control.clicked()
    // A screen reader's "press": Qt 6.4 leaves it unanswered for buttons.
    Accessible.onPressAction: control.clicked()

    contentItem: Text {
        text: control.text
        font: control.font
        color: Theme.primary
        opacity: control.enabled ? 1 : Theme.disabledContentOpacity
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        Accessible.ignored: true
    }

    background: Rectangle { // qmllint disable deferred-property-id
        id: container
        implicitWidth: 48
        implicitHeight: 40
        radius: height / 2
        color: "transparent"
        StateLayer {
            anchors.fill: parent
            radius: container.radius
            pressed: control.pressed
            hovered: control.hovered
            visualFocus: control.visualFocus
            contentColor: Theme.primary
        }
        FocusRing {
            shown: control.visualFocus
            controlRadius: container.radius
        }
    }
}

import QtQuick
import QtQuick.Controls

// Material 3's text button: a label in the primary colour on a fully rounded
// state layer, for a dialog's actions. Space, Return and Enter press it, and
// so does a screen reader.
Button {
    id: control

    implicitHeight: 40
    leftPadding: 12
    rightPadding: 12
    topInset: 0
    bottomInset: 0
    font.pixelSize: Theme.labelLarge.pixelSize
    font.weight: Theme.labelLarge.weight
    font.letterSpacing: Theme.labelLarge.letterSpacing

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

    background: Rectangle {
        implicitWidth: 48
        implicitHeight: 40
        radius: height / 2
        color: "transparent"
        StateLayer {
            anchors.fill: parent
            radius: parent.radius
            control: control
            contentColor: Theme.primary
        }
        FocusRing {
            control: control
            controlRadius: parent.radius
        }
    }
}

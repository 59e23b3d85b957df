import QtQuick
import Orvanta.Controls

// Material 3's filled button: a fully rounded container in the primary
// colour holding its label. While `busy`, a progress ring takes the label's
// place and assistive technology hears that the button is busy. Space,
// Return and Enter press it, and so does a screen reader. Drawn on Qt
// Quick's items alone: no style or template is loaded for it.
PressableItem {
    id: control

    property string text
    property bool busy: false
    // The label's; a button may change what it sets.
    property font font

    font.pixelSize: Theme.labelLarge.pixelSize
    font.weight: Theme.labelLarge.weight
    font.letterSpacing: Theme.labelLarge.letterSpacing
    font.capitalization: Font.AllUppercase

    implicitWidth: Math.max(64, label.implicitWidth + 48)
    implicitHeight: 48

    Accessible.role: Accessible.Button
    Accessible.name: control.text
    Accessible.focusable: true
    Accessible.onPressAction: control.click()
    AccessibleExtras.busy: control.busy

    Rectangle {
        id: container
        anchors.fill: parent
        radius: container.height / 2
        // A busy button keeps its colour: the ring on it says what happens.
        color: control.enabled || control.busy ? Theme.primary : Theme.disabledContainer
        StateLayer {
            anchors.fill: parent
            radius: container.radius
            pressed: control.pressed
            hovered: control.hovered
            visualFocus: control.visualFocus
            contentColor: Theme.contentOnPrimary
        }
        FocusRing {
            shown: control.visualFocus
            controlRadius: container.radius
        }
        // On the container, which they are read against.
        Text {
            id: label
            anchors.centerIn: parent
            visible: !control.busy
            text: control.text
            font: control.font
            color: control.enabled ? Theme.contentOnPrimary : Theme.contentOnSurface
            opacity: control.enabled ? 1 : Theme.disabledContentOpacity
            Accessible.ignored: true
        }
        ProgressRing {
            objectName: control.objectName + "Progress"
            anchors.centerIn: parent
            visible: control.busy
            size: 28
            color: Theme.contentOnPrimary
        }
    }
}

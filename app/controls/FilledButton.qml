import QtQuick
import QtQuick.Templates as T
import Orvanta.Controls

// Material 3's filled button: a fully rounded container in the primary
// colour holding its label. While `busy`, a progress ring takes the label's
// place and assistive technology hears that the button is busy. Space,
// Return and Enter press it, and so does a screen reader. Drawn on Qt
// Quick's templates alone: no style is loaded for it.
T.Button {
    id: control

    property bool busy: false

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: 48
    padding: 12
    leftPadding: 24
    rightPadding: 24
    font.pixelSize: Theme.labelLarge.pixelSize
    font.weight: Theme.labelLarge.weight
    font.letterSpacing: Theme.labelLarge.letterSpacing
    font.capitalization: Font.AllUppercase

    Accessible.name: text
    AccessibleExtras.busy: busy
    Keys.onReturnPressed: control.clicked()
    Keys.onEnterPressed: control.clicked()
    // A screen reader's "press": Qt 6.4 leaves it unanswered for buttons.
    Accessible.onPressAction: control.clicked()

    // The label's id makes the content immediate rather than deferred, which
    // a control that always has this content does not mind.
    contentItem: Item { // qmllint disable deferred-property-id
        implicitWidth: label.implicitWidth
        implicitHeight: label.implicitHeight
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

    background: Rectangle { // qmllint disable deferred-property-id
        id: container
        implicitWidth: 64
        implicitHeight: 48
        radius: height / 2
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
    }
}

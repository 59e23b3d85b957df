import QtQuick
import QtQuick.Controls
import Orvanta.Controls

// Material 3's filled button: a fully rounded container in the primary
// colour holding its label. While `busy`, a progress ring takes the label's
// place and assistive technology hears that the button is busy. Space,
// Return and Enter press it, and so does a screen reader.
Button {
    id: control

    property bool busy: false

    implicitHeight: 48
    leftPadding: 24
    rightPadding: 24
    topInset: 0
    bottomInset: 0
    font.pixelSize: Theme.labelLarge.pixelSize
    font.weight: Theme.labelLarge.weight
    font.letterSpacing: Theme.labelLarge.letterSpacing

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

    background: Rectangle {
        implicitWidth: 64
        implicitHeight: 48
        radius: height / 2
        // A busy button keeps its colour: the ring on it says what happens.
        color: control.enabled || control.busy ? Theme.primary
                                               : Qt.rgba(Theme.contentOnSurface.r, Theme.contentOnSurface.g, Theme.contentOnSurface.b,
                                                         Theme.disabledContainerOpacity)
        StateLayer {
            anchors.fill: parent
            radius: parent.radius
            control: control
            contentColor: Theme.contentOnPrimary
        }
        FocusRing {
            control: control
            controlRadius: parent.radius
        }
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Orvanta.Controls

// Material 3's filled text field, outlined: its label inside the top edge
// and an icon at its start. The label names the field for assistive
// technology, a password field included.
TextField {
    id: field

    property string label
    property string leadingIcon

    Accessible.name: label
    AccessibleExtras.name: label

    leftPadding: 52
    rightPadding: 16
    topPadding: 26
    bottomPadding: 8
    font.pixelSize: Theme.bodyLarge.pixelSize
    font.letterSpacing: Theme.bodyLarge.letterSpacing
    color: Theme.contentOnSurface
    placeholderTextColor: Theme.contentOnSurfaceVariant
    selectionColor: Theme.primary
    selectedTextColor: Theme.contentOnPrimary
    selectByMouse: true
    Material.accent: Theme.primary

    background: Rectangle {
        implicitWidth: 200
        implicitHeight: 56
        radius: Theme.cornerExtraSmall
        color: Theme.surfaceContainerHighest
        border.color: field.activeFocus ? Theme.primary : Theme.outline
        border.width: field.activeFocus ? 2 : 1

        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: Theme.contentOnSurface
            opacity: field.hovered && !field.activeFocus ? Theme.hoverOpacity : 0
        }
        Glyph {
            x: 14
            anchors.verticalCenter: parent.verticalCenter
            text: field.leadingIcon
            color: Theme.contentOnSurfaceVariant
        }
        Text {
            x: field.leftPadding
            y: 7
            text: field.label
            font.pixelSize: Theme.bodySmall.pixelSize
            font.letterSpacing: Theme.bodySmall.letterSpacing
            color: field.activeFocus ? Theme.primary : Theme.contentOnSurfaceVariant
            Accessible.ignored: true
        }
    }
}

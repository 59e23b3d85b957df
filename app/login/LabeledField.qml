import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// A filled, outlined text field with its label inside the top edge and an
// icon at its start.
TextField {
    id: field
    property string label
    property string icon

    Accessible.name: label
    leftPadding: 48
    topPadding: 26
    bottomPadding: 10
    font.pixelSize: 15
    selectByMouse: true
    placeholderTextColor: "#6E6C85"

    background: Rectangle {
        implicitHeight: 60
        radius: 10
        color: "#1A1925"
        border.color: field.activeFocus ? field.Material.accent : "#3A3850"
        border.width: field.activeFocus ? 2 : 1

        Label {
            x: 16
            anchors.verticalCenter: parent.verticalCenter
            text: field.icon
            font.family: "Material Icons"
            font.pixelSize: 22
            color: field.activeFocus ? field.Material.accent : "#A7A9BE"
        }
        Label {
            x: field.leftPadding
            y: 8
            text: field.label
            font.pixelSize: 11
            color: field.activeFocus ? field.Material.accent : "#A7A9BE"
        }
    }
}

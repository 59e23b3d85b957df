import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// Material 3's small top app bar: the title at the start, the actions (icon
// buttons) at the end.
ToolBar {
    id: bar

    property alias title: titleLabel.text
    property alias titleObjectName: titleLabel.objectName
    default property alias actions: actionRow.data

    implicitHeight: 64
    leftPadding: 16
    rightPadding: 4
    background: Rectangle {
        color: Theme.surfaceContainer
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0
        Label {
            id: titleLabel
            Layout.fillWidth: true
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: Theme.titleLarge.pixelSize
            color: Theme.contentOnSurface
        }
        Row {
            id: actionRow
            Layout.alignment: Qt.AlignVCenter
        }
    }
}

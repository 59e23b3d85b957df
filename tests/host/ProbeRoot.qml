import QtQuick

Rectangle {
    color: "#0F0E17"
    Text {
        anchors.centerIn: parent
        text: "probe"
        color: "white"
    }
}

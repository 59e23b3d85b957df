import QtQuick

// Material 3's snackbar: a short message at the bottom of the window for a
// few seconds. Screen readers speak it as a notification when it shows.
Rectangle {
    id: bar

    property int duration: 4000
    property alias text: label.text

    function show(message: string) {
        // Hidden first: the same message again is spoken again.
        visible = false
        text = message
        visible = true
        hideTimer.restart()
    }

    visible: false
    implicitWidth: Math.max(280, label.implicitWidth + 32)
    implicitHeight: 48
    radius: Theme.cornerExtraSmall
    color: Theme.inverseSurface

    Accessible.role: Accessible.Notification
    Accessible.name: label.text

    Text {
        id: label
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        font.pixelSize: Theme.bodyMedium.pixelSize
        font.letterSpacing: Theme.bodyMedium.letterSpacing
        color: Theme.inverseOnSurface
        Accessible.ignored: true
    }

    Timer {
        id: hideTimer
        interval: bar.duration
        onTriggered: bar.visible = false
    }
}

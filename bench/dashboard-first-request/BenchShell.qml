import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Orvanta.Bench

// The client's shell with the dashboard as its page, as after a login.
Item {
    Material.theme: Material.Dark
    Material.background: "#0F0E17"
    Material.accent: "#8B6CF6"
    Material.primary: "#8B6CF6"

    StackView {
        id: navigator
        anchors.fill: parent
    }

    // The host registers the web-view plug-in once the application's entry
    // routine has returned: open the dashboard on the next turn of the loop,
    // as a login would, when the plug-in is there.
    Component.onCompleted: Qt.callLater(function() {
        BenchMilestones.pass("opened")
        navigator.push("qrc:/qt/qml/Orvanta/Dashboard/DashboardWebView.qml", {}, StackView.Immediate)
    })
}

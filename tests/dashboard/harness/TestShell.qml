import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Orvanta.Shell

Item {
    id: shell
    objectName: "testShell"
    Material.theme: Material.Dark
    Material.background: "#0F0E17"

    StackView {
        id: navigator
        objectName: "navigator"
        anchors.fill: parent
        initialItem: loginStandIn
    }

    Component {
        id: loginStandIn
        Rectangle {
            objectName: "loginScreen"
            color: "#0F0E17"
        }
    }

    Connections {
        target: AppNavigator
        function onDashboardRequested() {
            navigator.replace(null, "qrc:/qt/qml/Orvanta/Dashboard/DashboardWebView.qml", {}, StackView.Immediate)
        }
        function onFreshLoginRequested() {
            navigator.replace(null, loginStandIn, {}, StackView.Immediate)
        }
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

Item {
    id: shell
    objectName: "testShell"
    Material.theme: Material.Dark
    Material.background: "#0F0E17"

    function openDashboard(dashboardUrl, sessionId, sessionName, centerName) {
        navigator.replace(null, "qrc:/qt/qml/Orvanta/Dashboard/DashboardWebView.qml", {
            dashboardUrl: dashboardUrl,
            sessionId: sessionId,
            sessionName: sessionName,
            centerName: centerName
        }, StackView.Immediate)
    }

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
        target: appNavigator
        function onFreshLoginRequested() {
            navigator.replace(null, loginStandIn, {}, StackView.Immediate)
        }
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// The application shell: title, an always-dark Material theme and the
// navigator, whose first page is the login screen.
Item {
    id: root
    objectName: "moderatorApp"

    readonly property string title: "Tessivar"

    Material.theme: Material.Dark
    Material.background: "#0F0E17"
    Material.accent: "#8B6CF6"
    Material.primary: "#8B6CF6"

    StackView {
        id: navigator
        objectName: "navigator"
        anchors.fill: parent
        initialItem: "qrc:/orvanta/app/login/LoginScreen.qml"
    }

    Connections {
        target: appNavigator
        function onDashboardRequested(dashboardProperties) {
            navigator.replace(navigator.currentItem, "qrc:/orvanta/app/dashboard/DashboardWebView.qml",
                              dashboardProperties)
        }
        function onFreshLoginRequested() {
            navigator.replace(null, "qrc:/orvanta/app/login/LoginScreen.qml")
        }
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Orvanta.Controls
import Orvanta.Login
import Orvanta.Shell

// The application shell: title, an always-dark Material theme and the
// navigator, whose first page is the login screen.
Item {
    id: root
    objectName: "moderatorApp"

    readonly property string title: "Tessivar"

    // Qt's Material style underneath our own controls, in the theme's
    // colours, for what the client shows of it (scroll bars, text cursors).
    Material.theme: Material.Dark
    Material.background: Theme.background
    Material.foreground: Theme.contentOnSurface
    Material.accent: Theme.primary
    Material.primary: Theme.surfaceContainer

    Component {
        id: loginScreen
        LoginScreen {}
    }

    StackView {
        id: navigator
        objectName: "navigator"
        anchors.fill: parent
        initialItem: loginScreen
    }

    Connections {
        target: AppNavigator
        // The dashboard's page is loaded when a login first succeeds, not at
        // start; it takes the session from its services.
        function onDashboardRequested() {
            navigator.replace(navigator.currentItem, "qrc:/qt/qml/Orvanta/Dashboard/DashboardWebView.qml")
        }
        function onFreshLoginRequested() {
            navigator.replace(null, loginScreen)
        }
    }
}

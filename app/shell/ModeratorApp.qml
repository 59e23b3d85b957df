import QtQuick
import Orvanta.Controls
import Orvanta.Login
import Orvanta.Shell

// The application shell: title, the always-dark theme's page colour and the
// navigator, which holds one screen at a time and starts on the login
// screen. Only Qt Quick itself is loaded for it: the dashboard and the
// dialogs bring the style they are drawn in when they are first shown.
Item {
    id: root
    objectName: "moderatorApp"

    readonly property string title: "Tessivar"
    readonly property string dashboardUrl: "qrc:/qt/qml/Orvanta/Dashboard/DashboardWebView.qml"

    Rectangle {
        anchors.fill: parent
        color: Theme.background
    }

    Component {
        id: loginScreen
        LoginScreen {}
    }

    // The navigator: every screen replaces the one before, with the page
    // transition, so it holds one once that has run.
    PageStack {
        id: navigator
        objectName: "navigator"
        anchors.fill: parent
        focus: true
        Component.onCompleted: navigator.replaceWith(loginScreen)
    }

    Connections {
        target: AppNavigator
        // The dashboard's page is loaded when a login first succeeds, not at
        // start; it takes the session from its services.
        function onDashboardRequested() {
            navigator.replaceWithUrl(root.dashboardUrl)
        }
        // A login is being typed: what the dashboard's page is made of (its
        // controls and their style) loads now.
        function onDashboardPreparationRequested() {
            navigator.prepareUrl(root.dashboardUrl)
        }
        // A new login screen, with a state of its own: the one before goes.
        function onFreshLoginRequested() {
            navigator.replaceWith(loginScreen)
        }
    }
}

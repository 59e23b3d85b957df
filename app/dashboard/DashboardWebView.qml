import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Orvanta.Controls
import Orvanta.Dashboard

// The dashboard: the centre's page in an embedded browser carrying the
// session cookie, under a title bar with reload and logout.
Page {
    id: root
    objectName: "dashboardWebView"

    // The session itself stays in C++: the state takes it when created.
    readonly property string centerName: dashboardState.centerName

    // Read by tests and screenshots: which of the three bodies is shown.
    readonly property string bodyState: dashboardState.hasError ? "error" : (dashboardState.ready ? "page" : "progress")

    DashboardWebViewState {
        id: dashboardState
        objectName: "dashboardState"
    }

    // The keyboard starts on reload, with its focus ring, where a screen
    // reader hears the screen's title with it: Tab goes to log out and then
    // into the page.
    focus: true
    Accessible.name: root.centerName
    // A screen, not one of a set of tabs.
    AccessibleExtras.role: Accessible.Pane
    background: Rectangle {
        color: Theme.background
    }
    // Qt's Material style under our own controls, in the theme's colours,
    // for what the screen shows of it.
    Material.theme: Material.Dark
    Material.background: Theme.background
    Material.foreground: Theme.contentOnSurface
    Material.accent: Theme.primary
    Material.primary: Theme.surfaceContainer

    Component.onCompleted: {
        reloadButton.forceActiveFocus(Qt.TabFocusReason)
        dashboardState.start()
    }

    header: TopAppBar {
        objectName: "dashboardTitleBar"
        title: root.centerName
        titleObjectName: "dashboardTitle"
        IconButton {
            id: reloadButton
            objectName: "reloadButton"
            glyph: Theme.icons.refresh
            Accessible.name: "Reload"
            onClicked: dashboardState.reload()
        }
        IconButton {
            objectName: "logoutButton"
            glyph: Theme.icons.logout
            iconColor: Theme.logOut
            Accessible.name: "Log out"
            onClicked: dashboardState.logout()
        }
    }

    Label {
        id: errorLabel
        objectName: "dashboardError"
        visible: root.bodyState === "error"
        anchors.centerIn: parent
        width: Math.min(implicitWidth, parent.width - 32)
        text: dashboardState.error
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        font.pixelSize: Theme.bodyLarge.pixelSize
        color: Theme.contentOnSurface
    }

    // Beneath the error: why there is no browser and what to do about it.
    Label {
        objectName: "dashboardErrorReason"
        visible: root.bodyState === "error" && text !== ""
        anchors.top: errorLabel.bottom
        anchors.topMargin: 16
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(implicitWidth, 640, parent.width - 32)
        text: dashboardState.errorReason
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        font.pixelSize: Theme.bodyMedium.pixelSize
        color: Theme.contentOnSurfaceVariant
    }

    Loader {
        objectName: "dashboardBrowser"
        anchors.fill: parent
        // The browser's display control comes with the plug-in; its type is
        // looked up only once there is a browser to show.
        active: root.bodyState === "page"
        source: "DashboardBrowser.qml"
        onLoaded: item.controller = dashboardState.controller
    }

    // Over the page: what happened to its browser. A tap dismisses it.
    Rectangle {
        objectName: "pageNotice"
        z: 1
        visible: root.bodyState === "page" && dashboardState.pageNotice !== ""
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: pageNoticeText.implicitHeight + 24
        color: Theme.errorContainer
        Accessible.role: Accessible.AlertMessage
        Accessible.name: pageNoticeText.text
        Label {
            id: pageNoticeText
            objectName: "pageNoticeText"
            anchors.fill: parent
            anchors.margins: 12
            text: dashboardState.pageNotice
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: Theme.bodyMedium.pixelSize
            color: Theme.contentOnErrorContainer
            Accessible.ignored: true
        }
        TapHandler {
            onTapped: dashboardState.dismissPageNotice()
        }
    }

    ProgressRing {
        objectName: "dashboardProgress"
        visible: root.bodyState === "progress"
        anchors.centerIn: parent
        color: Theme.primary
    }
}

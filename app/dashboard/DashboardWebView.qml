import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Orvanta.Dashboard 1.0

// The dashboard: the centre's page in an embedded browser carrying the
// session cookie, under a title bar with reload and logout.
Page {
    id: root
    objectName: "dashboardWebView"

    property string dashboardUrl
    property string sessionId
    property string sessionName
    property string centerName

    // Read by tests and screenshots: which of the three bodies is shown.
    readonly property string bodyState: dashboardState.hasError ? "error" : (dashboardState.ready ? "page" : "progress")

    DashboardWebViewState {
        id: dashboardState
        objectName: "dashboardState"
        dashboardUrl: root.dashboardUrl
        sessionId: root.sessionId
        sessionName: root.sessionName
    }

    Component.onCompleted: dashboardState.start()

    header: ToolBar {
        objectName: "dashboardTitleBar"
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 16
            spacing: 0
            Label {
                objectName: "dashboardTitle"
                text: root.centerName
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: 20
                Layout.fillWidth: true
            }
            ToolButton {
                objectName: "reloadButton"
                Accessible.name: "Reload"
                text: "\ue5d5"
                font.family: "Material Icons"
                font.pixelSize: 24
                onClicked: dashboardState.reload()
            }
            ToolButton {
                objectName: "logoutButton"
                Accessible.name: "Log out"
                text: "\ue9ba"
                font.family: "Material Icons"
                font.pixelSize: 24
                Material.foreground: "#EF5350"
                onClicked: dashboardState.logout()
            }
        }
    }

    Label {
        objectName: "dashboardError"
        visible: root.bodyState === "error"
        anchors.centerIn: parent
        width: Math.min(implicitWidth, parent.width - 32)
        text: dashboardState.error
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
    }

    Loader {
        objectName: "dashboardBrowser"
        anchors.fill: parent
        // The browser's display control comes with the plug-in; its type is
        // looked up only once there is a browser to show.
        active: root.bodyState === "page"
        source: "qrc:/orvanta/app/dashboard/DashboardBrowser.qml"
        onLoaded: item.controller = dashboardState.controller
    }

    BusyIndicator {
        objectName: "dashboardProgress"
        visible: root.bodyState === "progress"
        running: visible
        anchors.centerIn: parent
    }
}

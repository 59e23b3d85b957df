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

    // The Reload button's action, whichever way it is asked for; a screen
    // reader hears the same words for each.
    function pressReload(trigger) {
        announcer.active = true
        announcer.item.say("Reloading the page") // qmllint disable type
        dashboardState.reload(trigger)
    }

    // F5 and Ctrl+R, wherever the keyboard is in the client's windows (the
    // page's own included, which does not take them).
    Shortcut {
        sequence: "F5"
        context: Qt.ApplicationShortcut
        onActivated: root.pressReload("F5")
    }
    Shortcut {
        sequence: "Ctrl+R"
        context: Qt.ApplicationShortcut
        onActivated: root.pressReload("Ctrl+R")
    }
    // Escape dismisses a notice while one shows, wherever the keyboard is
    // (the page that was loaded again under it may have taken the focus);
    // without a notice Escape is the page's.
    Shortcut {
        sequence: "Escape"
        context: Qt.ApplicationShortcut
        enabled: pageNotice.visible
        onActivated: root.dismissPageNotice()
    }
    function dismissPageNotice() {
        const hadFocus = dismissButton.activeFocus
        dashboardState.dismissPageNotice()
        if (hadFocus) {
            reloadButton.forceActiveFocus(Qt.TabFocusReason)
        }
    }
    Connections {
        target: dashboardState
        // A notice that asks for Reload puts the keyboard there; any other
        // on its own button, so that Escape or Return dismisses it (the page
        // it covers has been loaded again: nothing typed there is left).
        function onPageNoticeChanged() {
            if (dashboardState.pageNoticeAsksForReload) {
                reloadButton.forceActiveFocus(Qt.TabFocusReason)
            } else if (dashboardState.pageNotice !== "") {
                dismissButton.forceActiveFocus(Qt.TabFocusReason)
            }
        }
    }

    // Made at the first press: the screen a screen reader meets first has
    // nothing of it.
    Loader {
        id: announcer
        active: false
        sourceComponent: Announcer {
            objectName: "dashboardAnnouncer"
        }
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
            onClicked: root.pressReload("the Reload button")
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

    // Notices take room above the page and push it down: they never hide
    // the page's own heading.
    Column {
        id: notices
        objectName: "dashboardNotices"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top

        // An update of the client is installed: it applies after log out,
        // never in the middle of the moderator's work.
        Rectangle {
            objectName: "updateNotice"
            visible: dashboardState.updateNotice !== ""
            width: parent.width
            height: updateNoticeText.implicitHeight + 24
            color: Theme.surfaceContainerHigh
            Accessible.role: Accessible.AlertMessage
            Accessible.name: updateNoticeText.text
            Label {
                id: updateNoticeText
                objectName: "updateNoticeText"
                anchors.left: parent.left
                anchors.leftMargin: 16
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                text: dashboardState.updateNotice
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: Theme.bodyMedium.pixelSize
                color: Theme.contentOnSurface
                Accessible.ignored: true
            }
        }

        // What happened to the page, and what to do; it stays until it is
        // dismissed (its button, or Escape) or the page is well again.
        Rectangle {
            id: pageNotice
            objectName: "pageNotice"
            visible: root.bodyState === "page" && dashboardState.pageNotice !== ""
            width: parent.width
            height: Math.max(pageNoticeText.implicitHeight, dismissButton.implicitHeight) + 16
            color: Theme.errorContainer
            Accessible.role: Accessible.AlertMessage
            Accessible.name: pageNoticeText.text
            Label {
                id: pageNoticeText
                objectName: "pageNoticeText"
                anchors.left: parent.left
                anchors.leftMargin: 16
                anchors.right: dismissButton.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                text: dashboardState.pageNotice
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: Theme.bodyMedium.pixelSize
                color: Theme.contentOnErrorContainer
                Accessible.ignored: true
            }
            TextButton {
                id: dismissButton
                objectName: "pageNoticeDismiss"
                anchors.right: parent.right
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                text: "Dismiss"
                Accessible.description: pageNoticeText.text
                onClicked: root.dismissPageNotice()
            }
        }
    }

    Loader {
        objectName: "dashboardBrowser"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: notices.bottom
        anchors.bottom: parent.bottom
        // The browser's display control comes with the plug-in; its type is
        // looked up only once there is a browser to show.
        active: root.bodyState === "page"
        source: "DashboardBrowser.qml"
        onLoaded: item.controller = dashboardState.controller
    }

    ProgressRing {
        objectName: "dashboardProgress"
        visible: root.bodyState === "progress"
        anchors.centerIn: parent
        color: Theme.primary
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Orvanta.Controls
import Orvanta.Login

// The login screen: lays out LoginScreenState and forwards presses to it.
Page {
    id: screen
    objectName: "loginScreen"

    // The control that last had the keyboard on this screen: it gets it back
    // when the "Failed" dialog closes, also when it lost it meanwhile (LOGIN
    // is disabled while a login runs).
    property Item lastFocusedControl: userIdField
    property int lastFocusReason: Qt.OtherFocusReason
    // The "Failed" dialog's component, loaded when a login first fails.
    property Component failedDialog: null
    readonly property string browserProblem: state.browserProblem

    // A Loader's item and a created object are plain objects to the linter;
    // the lines that call into them are told so.
    function showTransientMessage(message) {
        messageBar.active = true
        messageBar.item.show(message) // qmllint disable type
    }

    function showFailedDialog(message) {
        if (failedDialog === null) {
            failedDialog = Qt.createComponent("FailedDialog.qml")
        }
        failedDialog.createObject(screen.Overlay.overlay, {
            message: message,
            returnFocusTo: screen.lastFocusedControl,
            returnFocusReason: screen.lastFocusReason
        }).open() // qmllint disable type
    }

    background: Rectangle {
        color: Theme.background
    }
    // A screen, not one of a set of tabs.
    AccessibleExtras.role: Accessible.Pane

    LoginScreenState {
        id: state
        objectName: "loginScreenState"
        // The state is no item and has no window: the overlay is the screen's.
        onErrorDialogRequested: message => screen.showFailedDialog(message)
        onTransientMessageRequested: message => screen.showTransientMessage(message)
        // What a sighted moderator sees change, a screen reader says.
        onMacLoadingChanged: {
            if (!macLoading) {
                announcer.say("CURRENT PC MAC " + macAddress)
            }
        }
        onObscurePasswordChanged: announcer.say(obscurePassword ? "Password hidden" : "Password shown")
        onLoadingChanged: {
            if (loading) {
                announcer.say("Logging in")
            }
        }
    }

    Announcer {
        id: announcer
        objectName: "loginAnnouncer"
    }

    // After a refused login the field keeps the password (the state says
    // when); given the keyboard back, its text is selected, so that typing
    // replaces it instead of adding to it.
    Connections {
        target: passwordField
        function onActiveFocusChanged() {
            if (passwordField.activeFocus && state.selectPasswordOnFocus) {
                passwordField.selectAll()
            }
        }
    }

    Component.onCompleted: userIdField.forceActiveFocus()

    Connections {
        target: screen.Window.window
        function onActiveFocusItemChanged() {
            let item = screen.Window.activeFocusItem
            if (!item || !item.activeFocusOnTab) {
                return
            }
            for (let ancestor = item.parent; ancestor; ancestor = ancestor.parent) {
                if (ancestor === screen) {
                    screen.lastFocusedControl = item
                    screen.lastFocusReason = item.focusReason !== undefined ? item.focusReason
                                                                            : Qt.OtherFocusReason
                    return
                }
            }
        }
    }

    Flickable {
        id: scroller
        objectName: "loginScroller"
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, card.implicitHeight + 48)
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        Pane {
            id: card
            objectName: "loginCard"
            x: (scroller.width - width) / 2
            y: Math.max(24, (scroller.contentHeight - implicitHeight) / 2)
            width: Math.min(440, scroller.width - 32)
            padding: 28
            background: Rectangle {
                color: Theme.surfaceContainerLow
                radius: Theme.cornerLarge
                border.color: Theme.outlineVariant
                border.width: 1
            }

            ColumnLayout {
                width: parent.width
                spacing: 16

                Rectangle {
                    objectName: "logoFrame"
                    Layout.alignment: Qt.AlignHCenter
                    implicitWidth: 104
                    implicitHeight: 104
                    radius: width / 2
                    color: "transparent"
                    border.color: Theme.primary
                    border.width: 2
                    Image {
                        objectName: "logo"
                        anchors.fill: parent
                        anchors.margins: 6
                        source: LoginServices.assetsUrl + "/assets/logo.png"
                        // Decoded at the size it is shown, scaled smoothly
                        // once: no mipmaps to build for the first frame.
                        sourceSize.width: parent.implicitWidth - 2 * anchors.margins
                        sourceSize.height: parent.implicitHeight - 2 * anchors.margins
                        fillMode: Image.PreserveAspectFit
                        smooth: true
                        // The heading below names the application.
                        Accessible.ignored: true
                    }
                }

                Label {
                    Layout.fillWidth: true
                    text: "Tessivar"
                    font.pixelSize: Theme.headlineMedium.pixelSize
                    font.bold: true
                    color: Theme.contentOnSurface
                    horizontalAlignment: Text.AlignHCenter
                    AccessibleExtras.role: Accessible.Heading
                }

                Label {
                    Layout.fillWidth: true
                    Layout.topMargin: -10
                    text: "MAC Locked Login"
                    font.pixelSize: Theme.bodyMedium.pixelSize
                    font.letterSpacing: Theme.bodyMedium.letterSpacing
                    color: Theme.contentOnSurfaceVariant
                    horizontalAlignment: Text.AlignHCenter
                }

                // Said before the password is typed: a login would bind this
                // PC, then show no page. Made only when there is something
                // to say.
                Loader {
                    Layout.fillWidth: true
                    active: screen.browserProblem !== ""
                    visible: active
                    sourceComponent: Rectangle {
                        objectName: "browserProblemNotice"
                        implicitHeight: noticeColumn.implicitHeight + 24
                        radius: Theme.cornerMedium
                        color: Theme.errorContainer
                        Accessible.role: Accessible.AlertMessage
                        Accessible.name: noticeTitle.text + " " + noticeText.text
                        Column {
                            id: noticeColumn
                            x: 12
                            y: 12
                            width: parent.width - 24
                            spacing: 4
                            Label {
                                id: noticeTitle
                                width: parent.width
                                text: "The dashboard cannot open on this PC"
                                font.pixelSize: Theme.titleMedium.pixelSize
                                font.weight: Font.Bold
                                wrapMode: Text.Wrap
                                color: Theme.contentOnErrorContainer
                                Accessible.ignored: true
                            }
                            Label {
                                id: noticeText
                                objectName: "browserProblemText"
                                width: parent.width
                                // Inside the component an item's own `state`
                                // would hide the screen's. (The linter does
                                // not follow ids into a Loader's component.)
                                text: screen.browserProblem // qmllint disable unqualified
                                textFormat: Text.PlainText
                                font.pixelSize: Theme.bodyMedium.pixelSize
                                wrapMode: Text.Wrap
                                color: Theme.contentOnErrorContainer
                                Accessible.ignored: true
                            }
                        }
                    }
                }

                LabeledField {
                    id: userIdField
                    objectName: "userIdField"
                    Layout.fillWidth: true
                    Layout.topMargin: 8
                    label: "User ID"
                    placeholderText: "Enter User ID"
                    leadingIcon: Theme.icons.person
                    text: state.userIdController.text
                    onTextEdited: state.userIdController.text = text
                }

                LabeledField {
                    id: passwordField
                    objectName: "passwordField"
                    Layout.fillWidth: true
                    label: "Password"
                    placeholderText: "Enter Password"
                    leadingIcon: Theme.icons.lock
                    echoMode: state.obscurePassword ? TextInput.Password : TextInput.Normal
                    passwordCharacter: "\u2022"
                    text: state.passwordController.text
                    onTextEdited: state.passwordController.text = text
                    onAccepted: state.startLogin()
                    rightPadding: 52

                    IconButton {
                        id: visibilityToggle
                        objectName: "visibilityToggle"
                        anchors.right: parent.right
                        anchors.rightMargin: 4
                        anchors.verticalCenter: parent.verticalCenter
                        glyph: state.obscurePassword ? Theme.icons.visibility : Theme.icons.visibilityOff
                        Accessible.name: state.obscurePassword ? "Show password" : "Hide password"
                        onClicked: state.toggleObscurePassword()
                    }
                }

                Rectangle {
                    objectName: "macPanel"
                    Layout.fillWidth: true
                    implicitHeight: 68
                    radius: Theme.cornerMedium
                    color: Theme.surfaceContainer
                    border.color: Theme.outlineVariant
                    border.width: 1

                    RowLayout {
                        anchors.fill: parent
                        anchors.leftMargin: 16
                        anchors.rightMargin: 4
                        spacing: 12

                        Glyph {
                            text: Theme.icons.desktopWindows
                            font.pixelSize: 26
                            color: Theme.primary
                        }

                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Label {
                                text: "CURRENT PC MAC"
                                font.pixelSize: Theme.labelSmall.pixelSize
                                font.weight: Theme.labelSmall.weight
                                font.letterSpacing: 1
                                color: Theme.contentOnSurfaceVariant
                            }
                            TextEdit {
                                id: macText
                                objectName: "macAddressText"
                                Layout.fillWidth: true
                                text: state.macAddress
                                textFormat: TextEdit.PlainText
                                readOnly: true
                                selectByMouse: true
                                activeFocusOnPress: false
                                font.family: Theme.monospaceFamily
                                font.bold: true
                                font.pixelSize: Theme.titleMedium.pixelSize
                                color: Theme.contentOnSurface
                                selectionColor: Theme.primary
                                selectedTextColor: Theme.contentOnPrimary
                                wrapMode: TextEdit.Wrap
                                // Read as the text it shows, whatever state
                                // discovery is in.
                                Accessible.role: Accessible.StaticText
                                Accessible.name: text
                            }
                        }

                        // The panel's text says that discovery runs.
                        ProgressRing {
                            objectName: "macProgress"
                            Layout.rightMargin: 10
                            visible: state.macLoading
                            size: 28
                            color: Theme.primary
                        }

                        IconButton {
                            objectName: "copyButton"
                            visible: !state.macLoading
                            glyph: Theme.icons.contentCopy
                            Accessible.name: "Copy MAC address"
                            onClicked: state.copyMacAddress()
                        }
                    }
                }

                FilledButton {
                    id: loginButton
                    objectName: "loginButton"
                    Layout.fillWidth: true
                    Layout.topMargin: 4
                    text: "LOGIN"
                    font.weight: Font.Bold
                    font.letterSpacing: 3
                    font.pixelSize: 15
                    // Busy, it keeps the keyboard and ignores presses: the
                    // screen reader hears it busy, and the focus stays here.
                    busy: state.loading
                    onClicked: state.startLogin()
                }
            }
        }
    }

    // The message bar is made when the first message comes, not for the
    // screen's first frame.
    Loader {
        id: messageBar
        active: false
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
        width: Math.min(parent.width - 32, item ? item.implicitWidth : 0) // qmllint disable type
        sourceComponent: MessageBar {
            objectName: "transientMessage"
        }
    }
}

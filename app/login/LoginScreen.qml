import QtQuick
import QtQuick.Layouts
import Orvanta.Controls
import Orvanta.Login

// The login screen: lays out LoginScreenState and forwards presses to it.
// Its first frame is drawn on Qt Quick's items alone, with no style or
// template: the "Failed" dialog, which needs them, is loaded when a login
// first fails.
FocusScope {
    id: screen
    objectName: "loginScreen"

    // The control that last had the keyboard on this screen: it gets it back
    // when the "Failed" dialog closes, also when it lost it meanwhile (LOGIN
    // is disabled while a login runs).
    property Item lastFocusedControl: userIdField
    property int lastFocusReason: Qt.OtherFocusReason
    // The message of the "Failed" dialog opening. The dialog's component is
    // loaded when a login first fails.
    property string failedMessage
    // The page's own colour, under everything else.
    readonly property Item background: pageBackground
    readonly property string browserProblem: state.browserProblem

    function showTransientMessage(message: string) {
        messageBar.show(message)
    }

    // The dialog opens itself over the whole window as it is made, with the
    // message and the control to return to that it takes from here.
    function showFailedDialog(message: string) {
        screen.failedMessage = message
        LateComponents.create("qrc:/qt/qml/Orvanta/Login/FailedDialog.qml", screen)
    }

    // A screen, not one of a set of tabs.
    Accessible.role: Accessible.Pane

    Rectangle {
        id: pageBackground
        anchors.fill: parent
        color: Theme.background
    }

    LoginScreenState {
        id: state
        objectName: "loginScreenState"
        // The state is no item and has no window: the overlay is the screen's.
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

    Connections {
        target: state
        function onErrorDialogRequested(message: string) {
            screen.showFailedDialog(message)
        }
        function onTransientMessageRequested(message: string) {
            screen.showTransientMessage(message)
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
            const item = FocusTracking.activeFocusItemOf(screen)
            if (!FocusTracking.isTabStopWithin(item, screen)) {
                return
            }
            screen.lastFocusedControl = item
            screen.lastFocusReason = FocusTracking.reasonOf(item)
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

        Rectangle {
            id: card
            objectName: "loginCard"

            readonly property real padding: 28

            x: (scroller.width - card.width) / 2
            y: Math.max(24, (scroller.contentHeight - card.implicitHeight) / 2)
            width: Math.min(440, scroller.width - 32)
            implicitHeight: cardContent.implicitHeight + 2 * card.padding
            height: card.implicitHeight
            color: Theme.surfaceContainerLow
            radius: Theme.cornerLarge
            border.color: Theme.outlineVariant
            border.width: 1
            Accessible.role: Accessible.Pane

            ColumnLayout {
                id: cardContent
                x: card.padding
                y: card.padding
                width: card.width - 2 * card.padding
                spacing: 16

                Rectangle {
                    id: logoFrame
                    objectName: "logoFrame"
                    Layout.alignment: Qt.AlignHCenter
                    implicitWidth: 104
                    implicitHeight: 104
                    radius: width / 2
                    color: "transparent"
                    border.color: Theme.primary
                    border.width: 2
                    Image {
                        id: logo
                        objectName: "logo"
                        anchors.fill: parent
                        anchors.margins: 6
                        source: LoginServices.assetsUrl + "/assets/logo.png"
                        // Decoded at the size it is shown, scaled smoothly
                        // once: no mipmaps to build for the first frame.
                        sourceSize.width: logoFrame.implicitWidth - 2 * logo.anchors.margins
                        sourceSize.height: logoFrame.implicitHeight - 2 * logo.anchors.margins
                        fillMode: Image.PreserveAspectFit
                        smooth: true
                        // The heading below names the application.
                        Accessible.ignored: true
                    }
                }

                Text {
                    Layout.fillWidth: true
                    text: "Tessivar"
                    font.pixelSize: Theme.headlineMedium.pixelSize
                    font.bold: true
                    color: Theme.contentOnSurface
                    horizontalAlignment: Text.AlignHCenter
                    Accessible.role: Accessible.Heading
                    Accessible.name: "Tessivar"
                }

                Text {
                    Layout.fillWidth: true
                    Layout.topMargin: -10
                    text: "MAC Locked Login"
                    font.pixelSize: Theme.bodyMedium.pixelSize
                    font.letterSpacing: Theme.bodyMedium.letterSpacing
                    color: Theme.contentOnSurfaceVariant
                    horizontalAlignment: Text.AlignHCenter
                    Accessible.role: Accessible.StaticText
                    Accessible.name: "MAC Locked Login"
                }

                // Said before the password is typed: a login would bind this
                // PC, then show no page. Shown only when there is something
                // to say.
                Rectangle {
                    id: notice
                    objectName: "browserProblemNotice"
                    Layout.fillWidth: true
                    visible: screen.browserProblem !== ""
                    implicitHeight: noticeColumn.implicitHeight + 24
                    radius: Theme.cornerMedium
                    color: Theme.errorContainer
                    Accessible.role: Accessible.AlertMessage
                    Accessible.name: noticeTitle.text + " " + noticeText.text
                    Column {
                        id: noticeColumn
                        x: 12
                        y: 12
                        width: notice.width - 24
                        spacing: 4
                        Text {
                            id: noticeTitle
                            width: noticeColumn.width
                            text: "The dashboard cannot open on this PC"
                            font.pixelSize: Theme.titleMedium.pixelSize
                            font.weight: Font.Bold
                            wrapMode: Text.Wrap
                            color: Theme.contentOnErrorContainer
                            Accessible.ignored: true
                        }
                        Text {
                            id: noticeText
                            objectName: "browserProblemText"
                            width: noticeColumn.width
                            text: screen.browserProblem
                            textFormat: Text.PlainText
                            font.pixelSize: Theme.bodyMedium.pixelSize
                            wrapMode: Text.Wrap
                            color: Theme.contentOnErrorContainer
                            Accessible.ignored: true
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
                    onTextEdited: state.userIdController.text = userIdField.text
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
                    onTextEdited: state.passwordController.text = passwordField.text
                    onAccepted: state.startLogin()
                    rightPadding: 52

                    IconButton {
                        id: visibilityToggle
                        objectName: "visibilityToggle"
                        anchors.right: passwordField.right
                        anchors.rightMargin: 4
                        anchors.verticalCenter: passwordField.verticalCenter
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
                            Text {
                                text: "CURRENT PC MAC"
                                font.pixelSize: Theme.labelSmall.pixelSize
                                font.weight: Theme.labelSmall.weight
                                font.letterSpacing: 1
                                color: Theme.contentOnSurfaceVariant
                                Accessible.role: Accessible.StaticText
                                Accessible.name: "CURRENT PC MAC"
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

    PageScrollBar {
        id: scrollBar
        anchors.top: scroller.top
        anchors.bottom: scroller.bottom
        anchors.right: scroller.right
        contentHeight: scroller.contentHeight
        contentY: scroller.contentY
        moving: scroller.moving
        onDragged: scroller.contentY = scrollBar.draggedContentY
    }

    MessageBar {
        id: messageBar
        objectName: "transientMessage"
        anchors.horizontalCenter: screen.horizontalCenter
        anchors.bottom: screen.bottom
        anchors.bottomMargin: 24
        width: Math.min(screen.width - 32, messageBar.implicitWidth)
    }
}

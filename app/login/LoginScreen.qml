import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Orvanta.App

// The login screen: lays out LoginScreenState and forwards presses to it.
Page {
    id: screen
    objectName: "loginScreen"

    readonly property color panelColor: "#1A1925"
    readonly property color outlineColor: "#3A3850"
    readonly property color mutedColor: "#A7A9BE"
    readonly property string iconFont: "Material Icons"
    readonly property string monospaceFamily: Qt.fontFamilies().indexOf("Consolas") >= 0 ? "Consolas" : "DejaVu Sans Mono"

    LoginScreenState {
        id: state
        objectName: "loginScreenState"
        // The state is no item and has no window: the overlay is the screen's.
        onErrorDialogRequested: message => errorDialog.createObject(screen.Overlay.overlay, { message: message }).open()
        onTransientMessageRequested: message => transientMessage.show(message)
    }

    Component.onCompleted: userIdField.forceActiveFocus()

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
                color: "#15141F"
                radius: 16
                border.color: screen.outlineColor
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
                    border.color: Material.accent
                    border.width: 2
                    Image {
                        objectName: "logo"
                        anchors.fill: parent
                        anchors.margins: 6
                        source: appAssetsUrl + "/assets/logo.png"
                        fillMode: Image.PreserveAspectFit
                        smooth: true
                        mipmap: true
                        Accessible.name: "Tessivar logo"
                    }
                }

                Label {
                    Layout.fillWidth: true
                    text: "Tessivar"
                    font.pixelSize: 30
                    font.bold: true
                    horizontalAlignment: Text.AlignHCenter
                }

                Label {
                    Layout.fillWidth: true
                    Layout.topMargin: -10
                    text: "MAC Locked Login"
                    font.pixelSize: 13
                    color: screen.mutedColor
                    horizontalAlignment: Text.AlignHCenter
                }

                LabeledField {
                    id: userIdField
                    objectName: "userIdField"
                    Layout.fillWidth: true
                    Layout.topMargin: 8
                    label: "User ID"
                    placeholderText: "Enter User ID"
                    icon: "\ue7fd"
                    text: state.userIdController.text
                    onTextEdited: state.userIdController.text = text
                    KeyNavigation.tab: passwordField
                }

                LabeledField {
                    id: passwordField
                    objectName: "passwordField"
                    Layout.fillWidth: true
                    label: "Password"
                    placeholderText: "Enter Password"
                    icon: "\ue897"
                    echoMode: state.obscurePassword ? TextInput.Password : TextInput.Normal
                    passwordCharacter: "\u2022"
                    text: state.passwordController.text
                    onTextEdited: state.passwordController.text = text
                    onAccepted: state.startLogin()
                    rightPadding: 48

                    ToolButton {
                        id: visibilityToggle
                        objectName: "visibilityToggle"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        text: state.obscurePassword ? "\ue8f4" : "\ue8f5"
                        font.family: screen.iconFont
                        font.pixelSize: 22
                        Accessible.name: state.obscurePassword ? "Show password" : "Hide password"
                        onClicked: state.toggleObscurePassword()
                    }
                }

                Rectangle {
                    objectName: "macPanel"
                    Layout.fillWidth: true
                    implicitHeight: 68
                    radius: 10
                    color: screen.panelColor
                    border.color: screen.outlineColor
                    border.width: 1

                    RowLayout {
                        anchors.fill: parent
                        anchors.leftMargin: 14
                        anchors.rightMargin: 6
                        spacing: 12

                        Label {
                            text: "\ue30c"
                            font.family: screen.iconFont
                            font.pixelSize: 26
                            color: Material.accent
                        }

                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Label {
                                text: "CURRENT PC MAC"
                                font.pixelSize: 11
                                font.letterSpacing: 1
                                color: screen.mutedColor
                            }
                            TextEdit {
                                id: macText
                                objectName: "macAddressText"
                                Layout.fillWidth: true
                                text: state.macAddress
                                readOnly: true
                                selectByMouse: true
                                activeFocusOnPress: false
                                font.family: screen.monospaceFamily
                                font.bold: true
                                font.pixelSize: 16
                                color: Material.foreground
                                selectionColor: Material.accent
                                wrapMode: TextEdit.Wrap
                                Accessible.name: "CURRENT PC MAC"
                            }
                        }

                        BusyIndicator {
                            objectName: "macProgress"
                            visible: state.macLoading
                            running: visible
                            implicitWidth: 28
                            implicitHeight: 28
                        }

                        ToolButton {
                            objectName: "copyButton"
                            visible: !state.macLoading
                            text: "\ue14d"
                            font.family: screen.iconFont
                            font.pixelSize: 20
                            Accessible.name: "Copy MAC address"
                            onClicked: state.copyMacAddress()
                        }
                    }
                }

                Button {
                    id: loginButton
                    objectName: "loginButton"
                    Layout.fillWidth: true
                    Layout.topMargin: 4
                    implicitHeight: 54
                    highlighted: true
                    enabled: !state.loading
                    Material.elevation: 4
                    Accessible.name: "LOGIN"
                    onClicked: state.startLogin()
                    contentItem: Item {
                        implicitHeight: 24
                        Label {
                            anchors.centerIn: parent
                            visible: !state.loading
                            text: "LOGIN"
                            font.bold: true
                            font.letterSpacing: 3
                            font.pixelSize: 15
                            color: "white"
                        }
                        BusyIndicator {
                            objectName: "loginProgress"
                            anchors.centerIn: parent
                            visible: state.loading
                            running: visible
                            implicitWidth: 26
                            implicitHeight: 26
                        }
                    }
                }
            }
        }
    }

    // The transient message bar at the bottom of the window.
    Rectangle {
        id: transientMessage
        objectName: "transientMessage"
        property alias text: transientLabel.text
        function show(message) {
            text = message
            visible = true
            hideTimer.restart()
        }
        visible: false
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
        width: Math.min(parent.width - 32, Math.max(280, transientLabel.implicitWidth + 48))
        height: 48
        radius: 6
        color: "#E4E2F0"
        Label {
            id: transientLabel
            anchors.fill: parent
            anchors.leftMargin: 24
            verticalAlignment: Text.AlignVCenter
            color: "#15141F"
            font.pixelSize: 14
        }
        Accessible.role: Accessible.AlertMessage
        Accessible.name: transientLabel.text
        Timer {
            id: hideTimer
            interval: 4000
            onTriggered: transientMessage.visible = false
        }
    }

    Component {
        id: errorDialog
        Dialog {
            id: dialog
            objectName: "errorDialog"
            property string message
            parent: screen.Overlay.overlay
            // A popup takes its style from the window, not from the shell
            // that holds the screen: carry the shell's dark theme over.
            Material.theme: screen.Material.theme
            Material.accent: screen.Material.accent
            Material.primary: screen.Material.primary
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 520)
            modal: true
            Overlay.modal: Rectangle {
                color: "#B3000000"
            }
            title: "Failed"
            closePolicy: Popup.CloseOnEscape
            onClosed: destroy()
            contentItem: ScrollView {
                implicitHeight: Math.min(messageText.implicitHeight, screen.height * 0.5)
                clip: true
                TextEdit {
                    id: messageText
                    objectName: "errorMessage"
                    width: dialog.availableWidth
                    text: dialog.message
                    textFormat: TextEdit.PlainText
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.Wrap
                    color: Material.foreground
                    selectionColor: Material.accent
                    font.pixelSize: 15
                    Accessible.name: dialog.message
                }
            }
            footer: DialogButtonBox {
                Button {
                    objectName: "errorDialogOk"
                    text: "OK"
                    flat: true
                    Accessible.name: "OK"
                    DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
                }
                onAccepted: dialog.close()
            }
        }
    }
}

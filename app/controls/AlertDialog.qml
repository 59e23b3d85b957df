import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Orvanta.Controls

// Material 3's basic dialog: a headline, the message as selectable text that
// scrolls when it is long, and one action at the end, which closes it. It
// stays inside the window at every size, the action always in view.
//
// It owns the keyboard while it is open: the action has the focus, Return,
// Enter and Space press it, Escape closes the dialog, Tab moves between the
// message and the action only, and each shows a focus ring when it has the
// keyboard. When it closes, `returnFocusTo` gets the keyboard back, for the
// reason it last had it. A screen reader says the title and the message as
// the dialog opens: the message is the dialog's description.
Dialog {
    id: dialog

    property string message
    property string actionText: "OK"
    property Item returnFocusTo
    property int returnFocusReason: Qt.OtherFocusReason
    readonly property real windowMargin: 24

    anchors.centerIn: parent
    // As wide as the message needs, between Material 3's 280 and 560
    // pixels, and never wider than the window allows.
    width: Math.min(parent ? parent.width - 2 * windowMargin : 560,
                    Math.max(280, Math.min(560, messageArea.implicitWidth + leftPadding + rightPadding)))
    height: parent ? Math.min(implicitHeight, parent.height - 2 * windowMargin) : implicitHeight
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape
    padding: 24
    topPadding: 16
    bottomPadding: 8
    Material.theme: Material.Dark
    Material.accent: Theme.primary
    AccessibleExtras.description: message

    // The action shows its focus ring: Return goes there. The action has
    // the keyboard from the start; a Tab pressed before the dialog has
    // finished opening has moved it on, and it stays where it went.
    onOpened: {
        if (!messageArea.activeFocus) {
            actionButton.forceActiveFocus()
            actionButton.focusReason = Qt.TabFocusReason
        }
    }
    // The focus goes back as soon as the dialog starts to close, so that
    // nothing typed meanwhile is lost.
    onAboutToHide: {
        if (returnFocusTo) {
            returnFocusTo.forceActiveFocus(returnFocusReason)
        }
    }

    Overlay.modal: Rectangle {
        color: Theme.scrim
    }

    background: Rectangle {
        radius: Theme.cornerExtraLarge
        color: Theme.surfaceContainerHigh
    }

    header: Label {
        text: dialog.title
        leftPadding: 24
        rightPadding: 24
        topPadding: 24
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.pixelSize: Theme.headlineSmall.pixelSize
        color: Theme.contentOnSurface
        // The dialog itself carries the title as its name.
        Accessible.ignored: true
    }

    // The ids make the content immediate rather than deferred, which a
    // dialog that always has this content does not mind.
    contentItem: ScrollView { // qmllint disable deferred-property-id
        id: scroller

        readonly property bool overflows: contentHeight > availableHeight

        clip: true
        // The message wraps: it never grows wider than the dialog. When it
        // is longer than the dialog, its scroll bar and a divider above the
        // action say so.
        contentWidth: availableWidth
        // The message's focus ring, around its text (the view clips).
        background: Rectangle {
            radius: Theme.cornerExtraSmall
            color: "transparent"
            border.color: Theme.primary
            border.width: Theme.focusRingWidth
            visible: messageArea.activeFocus
        }
        ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
        ScrollBar.vertical.policy: overflows ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded

        TextArea {
            id: messageArea
            objectName: "dialogMessage"
            text: dialog.message
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            selectByKeyboard: true
            wrapMode: TextEdit.Wrap
            // Room for the focus ring around the text.
            padding: 6
            // Room for the scroll bar, so that it never covers the text.
            rightPadding: 12
            background: null
            font.pixelSize: Theme.bodyMedium.pixelSize
            font.letterSpacing: Theme.bodyMedium.letterSpacing
            color: Theme.contentOnSurfaceVariant
            selectionColor: Theme.primary
            selectedTextColor: Theme.contentOnPrimary
            // A screen reader reads the message with the dialog's title.
            Accessible.name: text
            KeyNavigation.tab: actionButton
            KeyNavigation.backtab: actionButton
            Keys.onReturnPressed: actionButton.clicked()
            Keys.onEnterPressed: actionButton.clicked()
        }
    }

    footer: Item {
        implicitHeight: actionButton.implicitHeight + 16 + 24
        Rectangle {
            width: parent.width
            height: 1
            color: Theme.outlineVariant
            visible: scroller.overflows
        }
        TextButton {
            id: actionButton
            objectName: "dialogAction"
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.top: parent.top
            anchors.topMargin: 16
            text: dialog.actionText
            focus: true
            KeyNavigation.tab: messageArea
            KeyNavigation.backtab: messageArea
            onClicked: dialog.accept()
        }
    }
}

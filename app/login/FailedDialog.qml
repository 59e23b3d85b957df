import QtQuick
import Orvanta.Controls
import Orvanta.Login

// The login screen's "Failed" dialog. It is made only when a login fails:
// nothing of it, nor of the style it is drawn in, is loaded for the screen's
// first frame. The screen makes it its child; it opens at once with the
// screen's message, gives the keyboard back to the control that had it when
// it closes, and goes.
AlertDialog {
    id: dialog

    // The screen it was made in; its message is there from the first layout.
    readonly property LoginScreen screen: dialog.parent as LoginScreen

    objectName: "errorDialog"
    title: "Failed"
    message: dialog.screen !== null ? dialog.screen.failedMessage : ""
    Component.onCompleted: {
        if (dialog.screen !== null) {
            dialog.returnFocusTo = dialog.screen.lastFocusedControl
            dialog.returnFocusReason = dialog.screen.lastFocusReason
        }
        dialog.open()
    }
    onClosed: dialog.destroy()
}

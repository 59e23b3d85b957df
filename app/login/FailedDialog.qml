import Orvanta.Controls

// The login screen's "Failed" dialog. It is made only when a login fails:
// nothing of it is loaded for the screen's first frame.
AlertDialog {
    objectName: "errorDialog"
    title: "Failed"
    onClosed: destroy()
}

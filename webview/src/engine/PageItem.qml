import QtQuick
import QtWebEngine

// The page item. It forwards what the C++ side needs and decides nothing;
// it shows the bridge's notice of a refused navigation over the page.

WebEngineView {
    id: page
    property QtObject bridge
    function runScript(ticket, script) {
        runJavaScript(script, function(result) { if (bridge) bridge.scriptFinished(ticket, result) })
    }
    onCertificateError: function(error) {
        if (bridge)
            bridge.decideCertificate(error)
        else
            error.rejectCertificate()
    }
    onNavigationRequested: function(request) {
        if (bridge)
            bridge.decideNavigation(request)
        else
            request.reject()
    }
    onLoadingChanged: function(info) { if (bridge) bridge.loadingStatusChanged(info.status, info.url) }
    onAuthenticationDialogRequested: function(request) {
        if (bridge)
            bridge.answerAuthentication(request)
    }
    onJavaScriptDialogRequested: function(request) {
        // Left to the browser's own dialog; only noted.
        if (bridge)
            bridge.javaScriptDialogOpened()
    }
    onRenderProcessTerminated: function(status, exitCode) {
        if (bridge)
            bridge.renderProcessTerminated(status, exitCode)
    }

    // The bridge is the C++ side's object, handed over untyped: the page item
    // comes from the engine part, which registers no QML types of its own.
    // qmllint disable type
    Rectangle {
        objectName: "navigationRefusal"
        z: 1
        visible: page.bridge !== null && page.bridge.refusal !== ""
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: refusalText.implicitHeight + 24
        color: "#B71C1C"
        Text {
            id: refusalText
            objectName: "navigationRefusalText"
            anchors.fill: parent
            anchors.margins: 12
            text: page.bridge ? page.bridge.refusal : ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: "white"
            font.pixelSize: 15
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }
        TapHandler { onTapped: if (page.bridge) page.bridge.dismissRefusal() }
    }
    // qmllint enable type
}

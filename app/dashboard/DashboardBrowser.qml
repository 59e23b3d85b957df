import QtQuick
import Orvanta.BrowserBridge 1.0

BrowserDisplay {
    objectName: "dashboardBrowserDisplay"
    filterQuality: "none"
    // The page's own accessibility tree names its parent by walking up to
    // the nearest accessible item: this one, so that it hangs under the
    // dashboard screen where a screen reader finds it, not loose under the
    // window.
    Accessible.role: Accessible.Pane
}

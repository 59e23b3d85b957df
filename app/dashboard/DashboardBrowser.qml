import QtQuick
import Orvanta.BrowserBridge 1.0

BrowserDisplay {
    objectName: "dashboardBrowserDisplay"
    filterQuality: "none"
}

import QtQuick

// Says a short text to screen readers once, without showing anything: a
// notification that appears to assistive technology for a moment. Screen
// readers speak a notification as it shows; Qt 6.4 has no announcement
// event of its own, and the name change it sends carries no text a screen
// reader can speak.
Item {
    id: announcer

    property string spoken

    function say(text: string) {
        // Hidden first, so that the same text twice is spoken twice.
        visible = false
        spoken = text
        visible = true
    }

    width: 1
    height: 1
    visible: false
    Accessible.role: Accessible.Notification
    Accessible.name: spoken
}

import QtQuick
import Orvanta.Controls

// A text field's cursor: a bar in the primary colour, blinking at the
// system's rate while the field can be typed into, held steady while it
// moves. The field places it at its cursor and tells it its state:
//   TextCursor {
//       x: field.cursorRectangle.x
//       y: field.cursorRectangle.y
//       height: field.cursorRectangle.height
//       active: field.activeFocus && !field.readOnly
//       collapsed: field.selectionStart === field.selectionEnd
//       position: field.cursorPosition
//   }
Rectangle {
    id: cursor

    // The field has the keyboard and can be edited.
    property bool active: false
    // Nothing is selected.
    property bool collapsed: true
    property int position: 0

    color: Theme.primary
    width: 2
    visible: cursor.active && cursor.collapsed

    // A moving cursor stays in sight.
    onPositionChanged: {
        cursor.opacity = 1
        blink.restart()
    }

    Timer {
        id: blink
        running: cursor.active && blink.interval !== 0
        repeat: true
        interval: ThemeConstants.cursorFlashTime / 2
        onTriggered: cursor.opacity = cursor.opacity === 0 ? 1 : 0
        // Steady as the field gains the keyboard.
        onRunningChanged: cursor.opacity = 1
    }
}

import QtQuick
import QtQuick.Layouts
import Orvanta.Controls

// Material 3's filled text field, outlined: its label inside the top edge
// and an icon at its start, the hint while it is empty. The label names the
// field for assistive technology, a password field included. Drawn on Qt
// Quick's items alone: no style or template is loaded for it.
TextInput {
    id: field

    property string label
    property string leadingIcon
    // The hint shown while the field is empty.
    property string placeholderText
    property color placeholderTextColor: Theme.contentOnSurfaceVariant
    readonly property bool hovered: pointer.hovered

    Accessible.name: field.label
    Accessible.editable: !field.readOnly
    AccessibleExtras.name: field.label

    // Its size where it is laid out (a text input's implicit size is its
    // text's), and where it is not.
    Layout.preferredWidth: 200
    Layout.preferredHeight: 56
    width: 200
    height: 56
    activeFocusOnTab: true
    leftPadding: 52
    rightPadding: 16
    topPadding: 26
    bottomPadding: 8
    verticalAlignment: TextInput.AlignVCenter
    font.pixelSize: Theme.bodyLarge.pixelSize
    font.letterSpacing: Theme.bodyLarge.letterSpacing
    color: Theme.contentOnSurface
    selectionColor: Theme.primary
    selectedTextColor: Theme.contentOnPrimary
    selectByMouse: true

    // The field's own cursor: drawn beside the text rather than as the
    // field's delegate, which would put its bindings out of the field's reach.
    cursorDelegate: Item {}
    TextCursor {
        x: field.cursorRectangle.x
        y: field.cursorRectangle.y
        height: field.cursorRectangle.height
        active: field.activeFocus && !field.readOnly
        collapsed: field.selectionStart === field.selectionEnd
        position: field.cursorPosition
    }

    Text {
        id: hint
        x: field.leftPadding
        y: field.topPadding
        width: field.width - (field.leftPadding + field.rightPadding)
        height: field.height - (field.topPadding + field.bottomPadding)
        text: field.placeholderText
        font: field.font
        color: field.placeholderTextColor
        verticalAlignment: field.verticalAlignment
        elide: Text.ElideRight
        renderType: field.renderType
        visible: !field.length && !field.preeditText
        // The field reads out its own hint.
        Accessible.ignored: true
    }

    HoverHandler {
        id: pointer
    }

    // Under the text.
    Rectangle {
        id: frame
        z: -1
        anchors.fill: parent
        radius: Theme.cornerExtraSmall
        color: Theme.surfaceContainerHighest
        border.color: field.activeFocus ? Theme.primary : Theme.outline
        border.width: field.activeFocus ? 2 : 1

        Rectangle {
            anchors.fill: parent
            radius: frame.radius
            color: Theme.contentOnSurface
            opacity: field.hovered && !field.activeFocus ? Theme.hoverOpacity : 0
        }
        Glyph {
            x: 14
            anchors.verticalCenter: parent.verticalCenter
            text: field.leadingIcon
            color: Theme.contentOnSurfaceVariant
        }
        Text {
            x: field.leftPadding
            y: 7
            text: field.label
            font.pixelSize: Theme.bodySmall.pixelSize
            font.letterSpacing: Theme.bodySmall.letterSpacing
            color: field.activeFocus ? Theme.primary : Theme.contentOnSurfaceVariant
            Accessible.ignored: true
        }
    }
}

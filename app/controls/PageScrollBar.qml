import QtQuick

// A vertical scroll bar for a view that scrolls its content up and down: a
// thin handle along the view's right edge that shows while the view moves,
// or the pointer is over it, and fades a while after; the pointer can drag
// it. Drawn on Qt Quick's items alone. Lay it over the view's right edge and
// tell it where the view stands; a drag asks the view to move:
//   PageScrollBar {
//       anchors { top: view.top; bottom: view.bottom; right: view.right }
//       contentHeight: view.contentHeight; contentY: view.contentY; moving: view.moving
//       onDragged: view.contentY = bar.draggedContentY
//   }
Item {
    id: bar

    property real contentHeight: 0
    property real contentY: 0
    property bool moving: false
    // Where a drag asks the view to move its content to.
    property real draggedContentY: 0
    signal dragged()

    // How much of the content shows, and where it starts, as parts of the
    // whole; a handle is never shorter than the bar is wide.
    readonly property real size: bar.contentHeight > 0 ? Math.min(1, bar.height / bar.contentHeight) : 1
    readonly property real position: bar.contentHeight > 0 ? bar.contentY / bar.contentHeight : 0
    readonly property real minimumSize: bar.height > 0 ? bar.width / bar.height : 0
    readonly property real shownPosition: bar.minimumSize > bar.size && bar.size < 1
                                          ? bar.position / (1 - bar.size) * (1 - bar.minimumSize) : bar.position
    readonly property real shownSize: Math.max(0, Math.min(Math.max(bar.size, bar.minimumSize)
                                                           + Math.min(0, bar.shownPosition),
                                                           1 - bar.shownPosition))
    readonly property bool active: bar.moving || drag.pressed || drag.containsMouse
    readonly property real padding: 1

    // Where the handle's top at `y` puts the content's top.
    function contentYFor(y: real): real {
        const room = bar.height - 2 * bar.padding - handle.height
        const part = room > 0 ? Math.max(0, Math.min(1, (y - bar.padding) / room)) : 0
        return part * Math.max(0, bar.contentHeight - bar.height)
    }

    implicitWidth: 16
    visible: bar.size < 1
    // A screen reader learns where the view stands from the view itself.
    Accessible.ignored: true

    Rectangle {
        id: track
        anchors.fill: parent
        color: "#0e000000"
        opacity: 0
    }

    Rectangle {
        id: handle
        x: bar.padding
        y: bar.padding + Math.max(0, Math.min(bar.shownPosition, 1 - bar.shownSize)) * (bar.height - 2 * bar.padding)
        width: bar.width - 2 * bar.padding
        height: bar.shownSize * (bar.height - 2 * bar.padding)
        color: drag.pressed ? "#80FFFFFF" : drag.containsMouse ? "#60FFFFFF" : "#40FFFFFF"
        opacity: 0
    }

    MouseArea {
        id: drag

        property real grabbedAt: 0

        anchors.fill: parent
        hoverEnabled: true
        preventStealing: true
        onPressed: drag.grabbedAt = drag.mouseY - handle.y
        onPositionChanged: {
            if (drag.pressed) {
                bar.draggedContentY = bar.contentYFor(drag.mouseY - drag.grabbedAt)
                bar.dragged()
            }
        }
    }

    states: State {
        name: "active"
        when: bar.active
    }

    transitions: [
        Transition {
            to: "active"
            NumberAnimation {
                targets: [handle, track]
                property: "opacity"
                to: 1
            }
        },
        Transition {
            from: "active"
            SequentialAnimation {
                PropertyAction {
                    targets: [handle, track]
                    property: "opacity"
                    value: 1
                }
                PauseAnimation {
                    duration: 2450
                }
                NumberAnimation {
                    targets: [handle, track]
                    property: "opacity"
                    to: 0
                }
            }
        }
    ]
}

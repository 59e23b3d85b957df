import QtQuick

// Material 3's indeterminate circular progress indicator: an arc that grows
// and shrinks as it turns, in a theme colour, with a stroke a twelfth of its
// size. It is decoration: the control or text beside it says what runs.
Item {
    id: ring

    property real size: 48
    property color color: Theme.primary
    readonly property bool running: visible

    implicitWidth: size
    implicitHeight: size

    Canvas {
        id: arc

        // The arc runs from `tail` to `head` degrees, both counted from
        // `offset`, which moves on by a full growth at every turn.
        property real head: 0
        property real tail: 0
        property real offset: 0
        readonly property real minimumSweep: 12

        anchors.fill: parent
        onHeadChanged: requestPaint()
        onTailChanged: requestPaint()
        onPaint: {
            const context = getContext("2d")
            context.reset()
            const stroke = Math.max(2, ring.size / 12)
            const radius = (Math.min(width, height) - stroke) / 2
            const toRadians = Math.PI / 180
            const start = (offset + tail - 90) * toRadians
            const end = (offset + Math.max(head, tail + minimumSweep) - 90) * toRadians
            context.lineWidth = stroke
            context.lineCap = "round"
            context.strokeStyle = ring.color
            context.beginPath()
            context.arc(width / 2, height / 2, radius, start, end, false)
            context.stroke()
        }

        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 1568
            loops: Animation.Infinite
            running: ring.running
        }

        SequentialAnimation {
            loops: Animation.Infinite
            running: ring.running
            NumberAnimation {
                target: arc
                property: "head"
                from: 0
                to: 270
                duration: 666
                easing.type: Easing.InOutCubic
            }
            NumberAnimation {
                target: arc
                property: "tail"
                from: 0
                to: 270
                duration: 666
                easing.type: Easing.InOutCubic
            }
            ScriptAction {
                script: {
                    arc.offset = (arc.offset + 270) % 360
                    arc.tail = 0
                    arc.head = 0
                }
            }
        }
    }
}

pragma Singleton
import QtQuick

// The client's one theme: Material 3's dark colour roles built around the
// application's page background, its type scale, its shapes and the icons
// the screens use. Every control and screen takes its colours, fonts and
// sizes from here; tests compute the contrast of every pairing from it.
QtObject {
    // Colour roles. The page background is the application's own; the
    // surface containers step up from it in Material 3's tonal order. The
    // roles for content on a colour ("on surface") are named contentOn...:
    // QML takes a name that starts with "on" for a signal handler.
    readonly property color background: "#0F0E17"
    readonly property color surfaceContainerLow: "#17161F"
    readonly property color surfaceContainer: "#1D1C27"
    readonly property color surfaceContainerHigh: "#272633"
    readonly property color surfaceContainerHighest: "#32313E"
    readonly property color contentOnSurface: "#E6E1EC"
    readonly property color contentOnSurfaceVariant: "#CAC4D4"
    readonly property color outline: "#948FA0"
    readonly property color outlineVariant: "#474556"
    readonly property color primary: "#CFBCFF"
    readonly property color contentOnPrimary: "#381E72"
    readonly property color inverseSurface: "#E6E1EC"
    readonly property color inverseOnSurface: "#312F3A"
    readonly property color scrim: Qt.rgba(0, 0, 0, 0.32)
    // The log-out icon's red accent.
    readonly property color logOut: "#EF5350"
    // A notice of something that stands in the moderator's way.
    readonly property color errorContainer: "#8C1D18"
    readonly property color contentOnErrorContainer: "#F9DEDC"

    // State layers: the content colour over a container, at these opacities.
    readonly property real hoverOpacity: 0.08
    readonly property real focusOpacity: 0.10
    readonly property real pressedOpacity: 0.10
    // Disabled content and containers.
    readonly property real disabledContentOpacity: 0.38
    readonly property real disabledContainerOpacity: 0.12

    // Type scale.
    readonly property font headlineMedium: Qt.font({ pixelSize: 28 })
    readonly property font headlineSmall: Qt.font({ pixelSize: 24 })
    readonly property font titleLarge: Qt.font({ pixelSize: 22 })
    readonly property font titleMedium: Qt.font({ pixelSize: 16, weight: Font.Medium, letterSpacing: 0.15 })
    readonly property font bodyLarge: Qt.font({ pixelSize: 16, letterSpacing: 0.5 })
    readonly property font bodyMedium: Qt.font({ pixelSize: 14, letterSpacing: 0.25 })
    readonly property font bodySmall: Qt.font({ pixelSize: 12, letterSpacing: 0.4 })
    readonly property font labelLarge: Qt.font({ pixelSize: 14, weight: Font.Medium, letterSpacing: 0.1 })
    readonly property font labelSmall: Qt.font({ pixelSize: 11, weight: Font.Medium, letterSpacing: 0.5 })
    // The MAC address: "Consolas" where the system has it, else a monospace
    // font that is always there.
    readonly property string monospaceFamily: Array.from(Qt.fontFamilies()).includes("Consolas")
                                              ? "Consolas" : "DejaVu Sans Mono"

    // Shapes: corner radii.
    readonly property real cornerExtraSmall: 4
    readonly property real cornerMedium: 12
    readonly property real cornerLarge: 16
    readonly property real cornerExtraLarge: 28

    // Sizes.
    readonly property real iconSize: 24
    readonly property real touchTarget: 48
    readonly property real focusRingWidth: 3

    // Icons: code points of the icon font, by the font's own names.
    readonly property string iconFont: "Material Icons"
    component Icons: QtObject {
        readonly property string person: "\ue7fd"
        readonly property string lock: "\ue897"
        readonly property string visibility: "\ue8f4"
        readonly property string visibilityOff: "\ue8f5"
        readonly property string desktopWindows: "\ue30c"
        readonly property string contentCopy: "\ue14d"
        readonly property string refresh: "\ue5d5"
        readonly property string logout: "\ue9ba"
    }
    readonly property Icons icons: Icons {}
}

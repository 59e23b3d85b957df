pragma Singleton
import QtQuick
import Orvanta.Controls

// The client's one theme: Material 3's dark colour roles built around the
// application's page background, its type scale, its shapes and the icons
// the screens use (the fonts and icons from ThemeConstants). Every control
// and screen takes its colours, fonts and sizes from here; tests compute the
// contrast of every pairing from it.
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
    // A disabled container: the content colour at that opacity.
    readonly property color disabledContainer: "#1FE6E1EC"

    // Type scale.
    readonly property font headlineMedium: ThemeConstants.headlineMedium
    readonly property font headlineSmall: ThemeConstants.headlineSmall
    readonly property font titleLarge: ThemeConstants.titleLarge
    readonly property font titleMedium: ThemeConstants.titleMedium
    readonly property font bodyLarge: ThemeConstants.bodyLarge
    readonly property font bodyMedium: ThemeConstants.bodyMedium
    readonly property font bodySmall: ThemeConstants.bodySmall
    readonly property font labelLarge: ThemeConstants.labelLarge
    readonly property font labelSmall: ThemeConstants.labelSmall
    // The MAC address: "Consolas" where the system has it, else a monospace
    // font that is always there.
    readonly property string monospaceFamily: ThemeConstants.monospaceFamily

    // Shapes: corner radii.
    readonly property real cornerExtraSmall: 4
    readonly property real cornerMedium: 12
    readonly property real cornerLarge: 16
    readonly property real cornerExtraLarge: 28

    // Sizes.
    readonly property real iconSize: 24
    readonly property real touchTarget: 48
    readonly property real focusRingWidth: 3

    // Icons: the icon font and its code points, by the font's own names.
    readonly property string iconFont: ThemeConstants.iconFamily
    readonly property IconCodes icons: ThemeConstants.icons
}

import QtQuick

// One icon of the icon font. Icons are decoration: the control that shows
// one carries the name, so assistive technology never reads the glyph.
Text {
    font.family: Theme.iconFont
    font.pixelSize: Theme.iconSize
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    Accessible.ignored: true
}

#pragma once

#include <QString>

namespace orvanta::app {

// The family the controls draw their icons in. The system has the icon font
// as TrueType, WOFF and WOFF2 under one family name, and hands Qt the WOFF2,
// which has to be decompressed, on the GUI thread and again on the render
// thread, before the first icon is drawn. So the TrueType file is read once
// and registered under a family name of the client's own, which no other
// file answers to. Where that file cannot be read, the font's own family
// name, in whatever form the system has it.
QString iconFontFamily();

}  // namespace orvanta::app

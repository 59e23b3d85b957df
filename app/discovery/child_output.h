#pragma once

#include <QByteArrayView>
#include <QString>
#include <functional>

namespace orvanta::app {

// Turns what a child process writes into text.
using ChildOutputDecoder = std::function<QString(QByteArrayView bytes)>;

// The decoder for a child that starts now, in the encoding it writes in: the
// codeset of the locale the environment names (linux/), or the system's
// active code page (win32/). Taken now, since the child inherits it now.
ChildOutputDecoder decoderForChildOutput();

}  // namespace orvanta::app

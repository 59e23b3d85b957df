#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

namespace orvanta::app {

// A body after its content coding is undone, or why that failed.
struct DecodedContent {
    enum class Failure { None, Unsupported, Corrupt, TooLarge };
    Failure failure = Failure::None;
    QByteArray body;
    // Why it failed, as the end of a sentence ("the compressed data ends early").
    QString problem;
};

// Undoes the content coding a `content-encoding` value names. The client
// offers gzip only, so only gzip (or its old name x-gzip) and identity are
// read; the decoded body may hold at most `maxBytes` bytes. A null coding
// means the field was absent.
DecodedContent decodeContent(QByteArrayView contentEncoding, QByteArray body, qint64 maxBytes);

// Decompresses gzip data (one member or several in a row) into at most
// `maxBytes` bytes.
DecodedContent gunzip(QByteArrayView compressed, qint64 maxBytes);

}  // namespace orvanta::app

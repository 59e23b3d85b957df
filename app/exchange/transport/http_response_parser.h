#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <vector>

namespace orvanta::app {

// One header field as it arrived: the name in lower case, the value without
// the white space around it.
struct HttpHeader {
    QByteArray name;
    QByteArray value;
};

// The status line and header fields of a final answer.
struct HttpResponseHead {
    int statusCode = 0;
    QByteArray reason;
    std::vector<HttpHeader> headers;

    // Every field with this (lower-case) name, joined with ", " as one list
    // value; null when there is none.
    QByteArray value(QByteArrayView name) const;
};

// What an answer may take before it is refused rather than held in memory.
struct HttpParserLimits {
    // The status line and header fields together, of every interim answer
    // and the final one (trailer fields of a chunked body count again).
    qsizetype maxHeadBytes = 64 * 1024;
    int maxHeaderFields = 100;
    qint64 maxBodyBytes = 16 * 1024 * 1024;
};

// Reads one HTTP/1.x answer from the bytes of a connection, in whatever
// pieces they arrive: interim (1xx) answers are skipped; the body is framed
// by content-length, by the chunked transfer coding or by the end of the
// connection. Every refusal has a sentence saying why. Pure: no network.
class HttpResponseParser {
public:
    enum class State { ReadingHead, ReadingBody, Complete, Failed };
    enum class Failure {
        None,
        // Not HTTP/1.x as the client can read it.
        Malformed,
        // The connection ended before the answer did.
        Incomplete,
        // Larger than the limits allow.
        TooLarge,
    };
    enum class Framing { None, ContentLength, Chunked, UntilClose };

    // `answersHeadRequest`: the request was HEAD, so the answer has no body
    // whatever its head says.
    explicit HttpResponseParser(HttpParserLimits limits = {}, bool answersHeadRequest = false);

    // Takes the next bytes of the connection. Bytes after a complete answer
    // are not part of it and are ignored.
    void feed(QByteArrayView bytes);
    // The server sends nothing more (TLS close_notify or the TCP close): an
    // answer whose body runs to the end of the connection is complete now;
    // any other unfinished answer has failed.
    void finishAtClose();

    State state() const { return state_; }
    // Whether the final answer's head has been read (its body may follow).
    bool headComplete() const { return headComplete_; }
    // Whether any byte of the answer arrived at all.
    bool receivedAnything() const { return receivedAnything_; }
    Failure failure() const { return failure_; }
    // Why it failed, as the end of a sentence ("it ended after 5 of 9 bytes").
    const QString& problem() const { return problem_; }

    // Valid once the head is complete.
    const HttpResponseHead& head() const { return head_; }
    Framing framing() const { return framing_; }
    // The body as received so far (without chunk framing).
    const QByteArray& body() const { return body_; }

private:
    enum class Stage { StatusLine, HeaderLines, Body, ChunkSize, ChunkData, ChunkEnd, Trailers, Done };

    bool step();
    bool takeLine(QByteArray& line, qsizetype maxLength, bool countsAsHead);
    bool readStatusLine(const QByteArray& line);
    bool readHeaderLine(const QByteArray& line);
    bool headEnded();
    bool chooseFraming();
    bool frameByTransferCoding(const QByteArray& transferEncoding);
    bool frameByContentLength(const QByteArray& contentLength);
    bool readChunkSize(const QByteArray& line);
    bool appendBody(QByteArrayView bytes);
    void complete();
    bool fail(Failure failure, QString problem);
    bool failHeadTooLarge();
    bool failBodyTooLarge();
    // Where a faulty line of the head is, for the error, which never quotes
    // what the server sent (a broken line may carry a cookie's value).
    QString headLinePosition() const;

    HttpParserLimits limits_;
    bool answersHeadRequest_;
    State state_ = State::ReadingHead;
    Stage stage_ = Stage::StatusLine;
    Failure failure_ = Failure::None;
    QString problem_;
    bool receivedAnything_ = false;

    bool headComplete_ = false;

    // Bytes not yet read as part of the answer start at consumed_; no line
    // ends between consumed_ and scanned_.
    QByteArray buffer_;
    qsizetype consumed_ = 0;
    qsizetype scanned_ = 0;
    qsizetype headBytes_ = 0;
    // Lines of the head taken so far, or of the trailer fields once the
    // last chunk has come.
    int headLines_ = 0;
    int headerFields_ = 0;
    // An HTTP/1.0 answer knows no transfer codings.
    bool http10_ = false;
    HttpResponseHead head_;
    Framing framing_ = Framing::None;
    qint64 remaining_ = 0;
    QByteArray body_;
};

}  // namespace orvanta::app

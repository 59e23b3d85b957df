/*
 * Turns the bytes of one connection into a single HTTP/1.x answer, or into a failure with its
 * reason. feed() buffers what arrives and runs step() until it returns false, meaning that more
 * bytes are needed or that the answer is finished. step() reads according to stage_: lines come
 * through takeLine(), body bytes through appendBody(), and the empty line after the header fields
 * leads to headEnded(), which has the framing chosen. stage_ is what to read next, state_ is what
 * callers see; complete() and fail() set both. finishAtClose() settles an answer that the end of
 * the connection cuts off or completes.
 */
#include "exchange/transport/http_response_parser.h"

#include <QList>
#include <algorithm>
#include <optional>

namespace orvanta::app {

namespace {

// A chunk size line is a hexadecimal number and extensions we ignore; no
// honest server needs more.
constexpr qsizetype kMaxChunkSizeLine = 4096;
// More decimal digits than this cannot be a length we would accept anyway.
constexpr qsizetype kMaxLengthDigits = 18;
// Fifteen hexadecimal digits are 60 bits, so a size within this limit fits a qint64 and the
// multiplication in readChunkSize() cannot overflow.
constexpr qsizetype kMaxChunkSizeDigits = 15;

// Plain ASCII comparison, independent of the locale; bytes from 0x80 up are not digits even where
// char is signed.
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The characters of a header name (RFC 9110, "token").
bool isTokenChar(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isDigit(c)) {
        return true;
    }
    return QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
}

// Only space and tab count: a carriage return or a NUL must stay visible to the checks that refuse
// them.
bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// Returns a copy of its own, so the result may outlive the line it was cut from. Text that is all
// blanks gives an empty array, because the first loop already brings begin up to end.
QByteArray trimmedBlanks(QByteArrayView text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin])) {
        ++begin;
    }
    while (end > begin && isBlank(text[end - 1])) {
        --end;
    }
    return text.sliced(begin, end - begin).toByteArray();
}

// Accepts digits alone: no sign, no blanks, not empty. Eighteen digits reach at most
// 999,999,999,999,999,999, below the qint64 maximum of about 9.2e18, so the loop needs no overflow
// check. The null result does not tell "too long" from "not a number"; frameByContentLength()
// sorts that out.
std::optional<qint64> parseDecimal(QByteArrayView digits) {
    if (digits.isEmpty() || digits.size() > kMaxLengthDigits ||
        !std::all_of(digits.begin(), digits.end(), isDigit)) {
        return std::nullopt;
    }
    qint64 value = 0;
    for (const char c : digits) {
        value = value * 10 + (c - '0');
    }
    return value;
}

// Gives 0 to 15, or -1 for any other character; readChunkSize() uses the -1 to find where the
// number ends.
int hexValue(char c) {
    if (isDigit(c)) {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

}  // namespace

// The comparison is byte for byte, which works because readHeaderLine() stores names in lower
// case. Two content-length fields of 5 come back as "5, 5", a list that frameByContentLength()
// splits again.
QByteArray HttpResponseHead::value(QByteArrayView name) const {
    QByteArray joined;
    bool found = false;
    for (const HttpHeader& header : headers) {
        if (header.name != name) {
            continue;
        }
        if (found) {
            joined += ", ";
        }
        joined += header.value;
        found = true;
    }
    // An empty field is present all the same: keep it apart from "none".
    if (found && joined.isNull()) {
        joined = QByteArray("");
    }
    return joined;
}

HttpResponseParser::HttpResponseParser(HttpParserLimits limits, bool answersHeadRequest)
    : limits_(limits), answersHeadRequest_(answersHeadRequest) {}

void HttpResponseParser::feed(QByteArrayView bytes) {
    if (state_ == State::Complete || state_ == State::Failed || bytes.isEmpty()) {
        return;
    }
    receivedAnything_ = true;
    buffer_.append(bytes);
    // Each step takes one line or one run of body bytes, so a single feed may carry the parser
    // through several stages, even from an interim answer into the final one.
    while (step()) {
    }
    if (state_ == State::Complete || state_ == State::Failed) {
        buffer_.clear();
        scanned_ = 0;
    } else {
        // The bytes read are cut off once, after the loop, instead of after each line, which would
        // move the rest of the buffer every time. Body bytes advance consumed_ but not scanned_,
        // so the difference can be negative and is held at zero.
        buffer_.remove(0, consumed_);
        scanned_ = std::max<qsizetype>(0, scanned_ - consumed_);
    }
    consumed_ = 0;
}

// Judges the close by the stage it falls in. Calling it after the answer is complete or failed
// changes nothing, so an earlier result stands.
void HttpResponseParser::finishAtClose() {
    if (state_ == State::Complete || state_ == State::Failed) {
        return;
    }
    switch (stage_) {
        case Stage::StatusLine:
        case Stage::HeaderLines:
            fail(Failure::Incomplete, receivedAnything_ ? QStringLiteral("the connection ended in its head")
                                                        : QStringLiteral("the connection ended before it"));
            return;
        case Stage::Body:
            if (framing_ == Framing::UntilClose) {
                complete();
            } else {
                // The declared length is not stored; it is what arrived plus what is still owed.
                // With 5 bytes received and remaining_ at 4, the text says 5 of 9. It is put
                // together before fail() clears body_.
                fail(Failure::Incomplete,
                     QStringLiteral("the connection ended after %1 of %2 bytes of its body")
                         .arg(body_.size())
                         .arg(body_.size() + remaining_));
            }
            return;
        case Stage::Trailers:
            // The zero-size chunk has marked the end of the body; only the
            // end of the trailer section is missing.
            complete();
            return;
        case Stage::ChunkSize:
        case Stage::ChunkData:
        case Stage::ChunkEnd:
            fail(Failure::Incomplete, QStringLiteral("the connection ended inside its chunked body"));
            return;
        case Stage::Done:
            return;
    }
}

// Does one unit of work for the current stage. True means that feed() should call again; false
// means that bytes are lacking or that the answer has been completed or refused, and state_ tells
// which.
bool HttpResponseParser::step() {
    QByteArray line;
    switch (stage_) {
        case Stage::StatusLine:
            return takeLine(line, limits_.maxHeadBytes, true) && readStatusLine(line);
        case Stage::HeaderLines:
            if (!takeLine(line, limits_.maxHeadBytes, true)) {
                return false;
            }
            return line.isEmpty() ? headEnded() : readHeaderLine(line);
        case Stage::Body:
        case Stage::ChunkData: {
            const qsizetype available = buffer_.size() - consumed_;
            if (available == 0) {
                return false;
            }
            const bool counted = framing_ != Framing::UntilClose;
            // Takes no more than the body or chunk still owes, since the bytes behind it may be
            // the line end of the chunk. A body that runs to the close has no such count, and
            // remaining_ is not used for it.
            const qsizetype take = counted ? std::min<qint64>(available, remaining_) : available;
            if (!appendBody(QByteArrayView(buffer_).sliced(consumed_, take))) {
                return false;
            }
            consumed_ += take;
            if (counted) {
                remaining_ -= take;
                if (remaining_ == 0) {
                    if (stage_ == Stage::ChunkData) {
                        stage_ = Stage::ChunkEnd;
                    } else {
                        complete();
                    }
                }
            }
            // Still true after the last byte of a chunk, so that its line end is read next; false
            // once complete() has run.
            return state_ == State::ReadingBody;
        }
        case Stage::ChunkSize:
            return takeLine(line, kMaxChunkSizeLine, false) && readChunkSize(line);
        case Stage::ChunkEnd:
            if (!takeLine(line, kMaxChunkSizeLine, false)) {
                return false;
            }
            // The line end after the chunk data is not part of the size. With size 3 and data
            // "abcd", the line read here is "d", not an empty one, and the answer is refused.
            if (!line.isEmpty()) {
                return fail(Failure::Malformed,
                            QStringLiteral("a chunk of its body does not end where its size says"));
            }
            stage_ = Stage::ChunkSize;
            return true;
        case Stage::Trailers:
            if (!takeLine(line, limits_.maxHeadBytes, true)) {
                return false;
            }
            if (line.isEmpty()) {
                complete();
                return false;
            }
            // Trailer fields carry nothing the client reads; they are
            // checked like header fields and dropped.
            return readHeaderLine(line);
        case Stage::Done:
            return false;
    }
    return false;
}

// Takes the next line without its line end, or returns false when none is complete yet or a limit
// is broken. Lines of the head and the trailers count towards the running total headBytes_, which
// is never set back, so interim answers, final head and trailers share one allowance. maxLength
// applies only to the other lines, each on its own.
bool HttpResponseParser::takeLine(QByteArray& line, qsizetype maxLength, bool countsAsHead) {
    // The search resumes where the last one stopped, so a long line arriving in small pieces is
    // not scanned from its start each time.
    const qsizetype end = buffer_.indexOf('\n', std::max(consumed_, scanned_));
    if (end < 0) {
        scanned_ = buffer_.size();
        const qsizetype pending = buffer_.size() - consumed_;
        // The unfinished line counts as well; otherwise a line that never ends could fill the
        // buffer without reaching the limit.
        if (countsAsHead && headBytes_ + pending > limits_.maxHeadBytes) {
            failHeadTooLarge();
        } else if (!countsAsHead && pending > maxLength) {
            fail(Failure::Malformed,
                 QStringLiteral("a chunk size line is longer than %1 bytes").arg(maxLength));
        }
        return false;
    }
    const qsizetype length = end + 1 - consumed_;
    if (countsAsHead) {
        ++headLines_;
        headBytes_ += length;
        if (headBytes_ > limits_.maxHeadBytes) {
            return failHeadTooLarge();
        }
    } else if (length > maxLength) {
        return fail(Failure::Malformed,
                    QStringLiteral("a chunk size line is longer than %1 bytes").arg(maxLength));
    }
    line = buffer_.mid(consumed_, end - consumed_);
    consumed_ = end + 1;
    scanned_ = consumed_;
    // Lines end in CR LF; a bare LF is read as the end of a line too.
    if (line.endsWith('\r')) {
        line.chop(1);
    }
    // Only one carriage return was cut off above, so a line ending in CR CR LF is refused here
    // too.
    if (line.contains('\r')) {
        return fail(Failure::Malformed, QStringLiteral("a line holds a stray carriage return"));
    }
    return true;
}

QString HttpResponseParser::headLinePosition() const {
    return stage_ == Stage::Trailers ? QStringLiteral("line %1 of its trailer fields").arg(headLines_)
                                     : QStringLiteral("line %1 of its head").arg(headLines_);
}

// Works by fixed positions: the minor version at 7, a space at 8, the code at 9 to 11 and, if
// there is more, a space at 12. The minimum size of 12 is checked before any of these is read.
bool HttpResponseParser::readStatusLine(const QByteArray& line) {
    // "HTTP/1.1 200 OK"; the reason phrase may be missing.
    const bool versionOk =
        line.startsWith("HTTP/1.") && line.size() >= 12 && isDigit(line[7]) && line[8] == ' ';
    if (!versionOk) {
        return fail(Failure::Malformed,
                    QStringLiteral("its status line is not HTTP/1.x (%1)").arg(headLinePosition()));
    }
    const QByteArrayView code = QByteArrayView(line).sliced(9, 3);
    // Status codes run from 100 to 599 (RFC 9110); anything else is no answer
    // a client can act on.
    const bool codeOk = std::all_of(code.begin(), code.end(), isDigit) && code[0] >= '1' && code[0] <= '5' &&
                        (line.size() == 12 || line[12] == ' ');
    if (!codeOk) {
        return fail(Failure::Malformed,
                    QStringLiteral("its status code is not valid (%1)").arg(headLinePosition()));
    }
    // Drops the fields of an interim answer, so that only those of the final one remain, and
    // starts the field count afresh.
    head_ = HttpResponseHead{};
    http10_ = line[7] == '0';
    head_.statusCode = code.toInt();
    head_.reason = line.mid(13);
    headerFields_ = 0;
    stage_ = Stage::HeaderLines;
    return true;
}

// Reads a line of the head or of the trailers. The line must not be empty, as its first byte is
// looked at; step() handles the empty line itself.
bool HttpResponseParser::readHeaderLine(const QByteArray& line) {
    if (line.contains('\0')) {
        return fail(Failure::Malformed, QStringLiteral("a header line holds a NUL byte"));
    }
    if (isBlank(line[0])) {
        // An obsolete folded line continues the previous field; a user agent
        // reads the fold as a space.
        if (stage_ == Stage::Trailers) {
            return true;
        }
        if (head_.headers.empty()) {
            return fail(Failure::Malformed, QStringLiteral("its first header line is a continuation line"));
        }
        // A value "a" followed by the line "  b " becomes "a b". A continuation is not counted as
        // a field, but its bytes do count towards the head limit.
        const QByteArray more = trimmedBlanks(line);
        QByteArray& value = head_.headers.back().value;
        if (!more.isEmpty()) {
            if (!value.isEmpty()) {
                value += ' ';
            }
            value += more;
        }
        return true;
    }
    const qsizetype colon = line.indexOf(':');
    // Covers both a missing colon (-1) and an empty name (0). A blank between name and colon is
    // refused below, since it is not a token character.
    if (colon <= 0) {
        return fail(Failure::Malformed,
                    QStringLiteral("a header line is not \"name: value\" (%1)").arg(headLinePosition()));
    }
    const QByteArrayView name = QByteArrayView(line).first(colon);
    if (!std::all_of(name.begin(), name.end(), isTokenChar)) {
        return fail(Failure::Malformed,
                    QStringLiteral("a header name is not valid (%1)").arg(headLinePosition()));
    }
    if (++headerFields_ > limits_.maxHeaderFields) {
        return fail(Failure::TooLarge,
                    QStringLiteral("it has more than %1 header fields").arg(limits_.maxHeaderFields));
    }
    if (stage_ == Stage::HeaderLines) {
        QByteArray value = trimmedBlanks(QByteArrayView(line).sliced(colon + 1));
        head_.headers.push_back(HttpHeader{name.toByteArray().toLower(), std::move(value)});
    }
    return true;
}

// Runs at the empty line that ends a head and decides whether it is an interim or the final one.
// For an interim answer state_ stays ReadingHead and headComplete_ stays false.
bool HttpResponseParser::headEnded() {
    const int status = head_.statusCode;
    if (status == 101) {
        return fail(
            Failure::Malformed,
            QStringLiteral("it switches to another protocol (101), which the client did not ask for"));
    }
    if (status < 200) {
        // An interim answer (100 Continue, 103 Early Hints): the final one follows.
        stage_ = Stage::StatusLine;
        return true;
    }
    // Two different targets merged into one address would take the client
    // somewhere neither field names.
    QByteArray location;
    for (const HttpHeader& header : head_.headers) {
        if (header.name != "location") {
            continue;
        }
        if (!location.isNull() && header.value != location) {
            return fail(Failure::Malformed, QStringLiteral("it has two different location fields"));
        }
        // A null location stands for "none seen yet", so an empty field is stored as non-null and
        // a second, different one is still noticed.
        location = header.value.isNull() ? QByteArray("") : header.value;
    }
    // Set before the framing is chosen, because chooseFraming() may already complete or fail the
    // answer and its state must not be overwritten. headComplete() is therefore true even when the
    // framing is then refused.
    state_ = State::ReadingBody;
    headComplete_ = true;
    return chooseFraming();
}

// The order of the tests matters: an answer to HEAD, a 204 or a 304 has no body even if its fields
// declare one, so those come before any field is read. With neither field present, the body runs
// until the connection closes.
bool HttpResponseParser::chooseFraming() {
    const int status = head_.statusCode;
    if (answersHeadRequest_ || status == 204 || status == 304) {
        framing_ = Framing::None;
        complete();
        return false;
    }
    // The transfer coding overrides any content-length.
    if (const QByteArray transferEncoding = head_.value("transfer-encoding"); !transferEncoding.isNull()) {
        return frameByTransferCoding(transferEncoding);
    }
    if (const QByteArray contentLength = head_.value("content-length"); !contentLength.isNull()) {
        return frameByContentLength(contentLength);
    }
    framing_ = Framing::UntilClose;
    stage_ = Stage::Body;
    return true;
}

bool HttpResponseParser::frameByTransferCoding(const QByteArray& transferEncoding) {
    if (http10_) {
        // A sender that speaks HTTP/1.0 cannot have used one, so the field
        // is not to be trusted with the framing (RFC 9112, 6.1).
        return fail(Failure::Malformed, QStringLiteral("it is an HTTP/1.0 answer with a transfer coding"));
    }
    QList<QByteArray> codings;
    for (const QByteArray& coding : transferEncoding.split(',')) {
        const QByteArray name = trimmedBlanks(coding).toLower();
        if (!name.isEmpty()) {
            codings.append(name);
        }
    }
    // The list must be exactly one "chunked". "gzip, chunked" is refused although both names are
    // registered, and so is a field that names nothing.
    if (codings != QList<QByteArray>{"chunked"}) {
        // Named only when they are codings HTTP registers: the field could
        // carry anything the server likes.
        static const QList<QByteArray> kRegistered = {
            "chunked", "compress", "deflate", "gzip", "identity", "x-compress", "x-gzip", "br", "trailers"};
        const bool registered = std::all_of(codings.begin(), codings.end(), [](const QByteArray& coding) {
            return kRegistered.contains(coding);
        });
        return fail(Failure::Malformed,
                    QStringLiteral("it uses %1, which the client cannot read")
                        .arg(registered ? QStringLiteral("the transfer coding \"%1\"")
                                              .arg(QString::fromLatin1(codings.join(", ")))
                                        : QStringLiteral("a transfer coding HTTP does not register")));
    }
    framing_ = Framing::Chunked;
    stage_ = Stage::ChunkSize;
    return true;
}

bool HttpResponseParser::frameByContentLength(const QByteArray& contentLength) {
    // Repeated fields (or a list) must all say the same.
    std::optional<qint64> length;
    // Splitting yields at least one item, even for an empty value, so length is set once the loop
    // ends. "5, 5" gives 5, "5, 6" is refused, and an empty item is not a number.
    for (const QByteArray& item : contentLength.split(',')) {
        const QByteArray digits = trimmedBlanks(item);
        const std::optional<qint64> value = parseDecimal(digits);
        if (!value) {
            if (digits.size() > kMaxLengthDigits && std::all_of(digits.begin(), digits.end(), isDigit)) {
                return failBodyTooLarge();
            }
            return fail(Failure::Malformed, QStringLiteral("its content-length is not a number"));
        }
        if (length && *length != *value) {
            return fail(Failure::Malformed, QStringLiteral("it declares different content-lengths"));
        }
        length = value;
    }
    // Checked before the reserve below, so a declared length cannot make the client set aside more
    // than the limit.
    if (*length > limits_.maxBodyBytes) {
        return failBodyTooLarge();
    }
    framing_ = Framing::ContentLength;
    remaining_ = *length;
    // An empty body has to complete here: the Body stage looks at remaining_ only after taking
    // bytes, and none would come.
    if (remaining_ == 0) {
        complete();
        return false;
    }
    body_.reserve(remaining_);
    stage_ = Stage::Body;
    return true;
}

// Builds the size digit by digit: "1a2b" goes 1, 26, 418, 6699. At least one digit must come
// first, and after optional blanks only a semicolon or the end of the line may follow.
bool HttpResponseParser::readChunkSize(const QByteArray& line) {
    // "1a2b" with optional white space and ";extensions" after it.
    // Leading zeros add nothing to the size; only the digits after them count
    // towards the limit.
    qsizetype digits = 0;
    qsizetype significantDigits = 0;
    qint64 size = 0;
    while (digits < line.size() && hexValue(line[digits]) >= 0) {
        // True from the first digit that is not zero onwards, so "0001a" has two significant
        // digits and a size of 26.
        if (size > 0 || hexValue(line[digits]) > 0) {
            if (significantDigits == kMaxChunkSizeDigits) {
                return failBodyTooLarge();
            }
            ++significantDigits;
        }
        size = size * 16 + hexValue(line[digits]);
        ++digits;
    }
    qsizetype rest = digits;
    while (rest < line.size() && isBlank(line[rest])) {
        ++rest;
    }
    if (digits == 0 || (rest < line.size() && line[rest] != ';')) {
        return fail(Failure::Malformed,
                    QStringLiteral("a chunk size is not a hexadecimal number (at byte %1 of its body)")
                        .arg(body_.size()));
    }
    // Compares with the room left, so the limit holds for all chunks together. With a limit of 100
    // and 90 bytes received, a chunk of 11 is refused before any of its data is read.
    if (size > limits_.maxBodyBytes - body_.size()) {
        return failBodyTooLarge();
    }
    if (size == 0) {
        stage_ = Stage::Trailers;
        // Trailer fields get a field count and line numbers of their own; headBytes_ carries on
        // from the head.
        headerFields_ = 0;
        headLines_ = 0;
        return true;
    }
    remaining_ = size;
    stage_ = Stage::ChunkData;
    return true;
}

// Lengths and chunk sizes were already checked when they were declared, so this limit is the one
// that stops a body that runs to the close.
bool HttpResponseParser::appendBody(QByteArrayView bytes) {
    if (body_.size() + bytes.size() > limits_.maxBodyBytes) {
        return failBodyTooLarge();
    }
    body_.append(bytes);
    return true;
}

void HttpResponseParser::complete() {
    state_ = State::Complete;
    stage_ = Stage::Done;
}

// Always returns false, so a caller can write "return fail(...)" and end the loop in feed() at
// once. The partial body is dropped, while head_ keeps what was read.
bool HttpResponseParser::fail(Failure failure, QString problem) {
    state_ = State::Failed;
    stage_ = Stage::Done;
    failure_ = failure;
    problem_ = std::move(problem);
    body_.clear();
    return false;
}

bool HttpResponseParser::failHeadTooLarge() {
    return fail(Failure::TooLarge,
                QStringLiteral("its head is larger than %1 bytes").arg(limits_.maxHeadBytes));
}

bool HttpResponseParser::failBodyTooLarge() {
    return fail(Failure::TooLarge,
                QStringLiteral("its body is larger than %1 bytes").arg(limits_.maxBodyBytes));
}

}  // namespace orvanta::app

/*
 * Drives HttpResponseParser with hand-written answers and checks the state, failure, head and body
 * it arrives at. One table test serves four groups of rows: framing, refusals, limits and early
 * closes. Each row is parsed three times with its bytes cut differently, because the result must
 * not depend on where the network splits them; a row may then also report the close of the
 * connection. The single tests at the end look at what the table leaves out: how header fields are
 * joined, when the head is ready, and that an error message does not repeat bytes from the server.
 */
#include <gtest/gtest.h>

#include <optional>

#include "exchange/transport/http_response_parser.h"

namespace orvanta::app {
namespace {

using State = HttpResponseParser::State;
using Failure = HttpResponseParser::Failure;

// This is 1048576 bytes. The Limits rows write that number and 1048577 out in their answers and
// messages, so they change with it.
constexpr qint64 kMaxBody = 1 << 20;

// A row names only the fields that differ from a complete 200 answer with an empty body.
// Designated initialisers must keep the order of these declarations, so moving a field breaks the
// rows.
struct ParseCase {
    const char* name;
    QByteArray bytes;
    // The server ends the connection after the bytes.
    bool closes = false;
    // The parser has to be told that it reads the answer to a HEAD request, since the bytes alone
    // do not show it: a content-length of 120 then announces no body at all.
    bool headRequest = false;
    State state = State::Complete;
    int status = 200;
    QByteArray body{};
    Failure failure = Failure::None;
    // A part of the sentence that says why it failed.
    QString problem{};
};

// The parser reads a connection's bytes in whatever pieces they come.
enum class Pieces { Whole, ByteByByte, Halves };

// Builds a fresh parser, feeds it the row's bytes in the asked pieces, and reports the close last
// if the row has one. The pieces add up to the same bytes in the same order, so any difference in
// the result comes from the parser.
HttpResponseParser parse(const ParseCase& c, Pieces pieces) {
    // Only the body limit is set here; the head limits stay at their defaults, which the Limits
    // rows expect to be 65536 bytes and 100 fields.
    HttpResponseParser parser(HttpParserLimits{.maxBodyBytes = kMaxBody}, c.headRequest);
    switch (pieces) {
        case Pieces::Whole:
            parser.feed(c.bytes);
            break;
        case Pieces::ByteByByte:
            // With no bytes the loop makes no call to feed at all, so NothingAtAll also covers a
            // connection that closes before a first read.
            for (qsizetype i = 0; i < c.bytes.size(); ++i) {
                parser.feed(QByteArrayView(c.bytes).sliced(i, 1));
            }
            break;
        case Pieces::Halves:
            // Integer division puts the odd byte in the second half: 25 bytes are split into 12
            // and 13. The two views meet at the same index, so no byte is lost or fed twice.
            parser.feed(QByteArrayView(c.bytes).first(c.bytes.size() / 2));
            parser.feed(QByteArrayView(c.bytes).sliced(c.bytes.size() / 2));
            break;
    }
    // The close has to follow the last byte. It completes a body that has no length of its own and
    // turns an unfinished head or a counted body into Failure::Incomplete.
    if (c.closes) {
        parser.finishAtClose();
    }
    return parser;
}

class HttpResponseParserTable : public ::testing::TestWithParam<ParseCase> {};

TEST_P(HttpResponseParserTable, ReadsTheAnswerInAnyPieces) {
    const ParseCase& c = GetParam();
    for (const Pieces pieces : {Pieces::Whole, Pieces::ByteByByte, Pieces::Halves}) {
        SCOPED_TRACE(static_cast<int>(pieces));
        const HttpResponseParser parser = parse(c, pieces);
        // A wrong state ends the test here, before the later checks compare fields that belong to
        // another state; the remaining cuts are then not tried.
        ASSERT_EQ(parser.state(), c.state) << parser.problem().toStdString();
        EXPECT_EQ(parser.failure(), c.failure);
        if (c.state == State::Failed) {
            EXPECT_TRUE(parser.problem().contains(c.problem)) << parser.problem().toStdString();
            // Bytes already taken in must not be handed out after a failure:
            // ChunkLongerThanItsSize has read ok by the time it is refused.
            EXPECT_TRUE(parser.body().isEmpty());
            // Failed rows leave status at its default of 200, which says nothing about their
            // answer, so the checks below are skipped.
            continue;
        }
        // Rows that stop in ReadingBody come here as well, so the body read so far must be visible
        // before the answer is complete.
        EXPECT_EQ(parser.head().statusCode, c.status);
        EXPECT_EQ(parser.body(), c.body);
    }
}

// Declares the exact size in decimal, so hello is sent with a content-length of 5 and the answer
// is complete at its last byte without a close.
QByteArray withLength(const QByteArray& body) {
    return "HTTP/1.1 200 OK\r\ncontent-length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// The closing content-length is a field too, so the answer has count + 1 of them: 99 gives exactly
// 100 and is accepted, 101 gives 102 and is refused.
QByteArray manyHeaders(int count) {
    QByteArray head = "HTTP/1.1 200 OK\r\n";
    for (int i = 0; i < count; ++i) {
        head += "x-field-" + QByteArray::number(i) + ": v\r\n";
    }
    return head + "content-length: 0\r\n\r\n";
}

const QByteArray kChunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";

// Answers the parser has to accept. The end of a body is found in this order: no body for HEAD,
// 204 and 304, even where a length is declared; then chunked coding, which beats a content-length
// of 99 next to it; then the content-length; otherwise the close. Repeated fields are accepted
// when their values agree. In Chunked the extension after 5 and the trailer field are read past,
// leaving 5 + 6 = 11 bytes of body. A last chunk of 0 followed by the close is enough, even
// without the final blank line.
INSTANTIATE_TEST_SUITE_P(
    Framing, HttpResponseParserTable,
    ::testing::Values(
        ParseCase{.name = "ContentLength", .bytes = withLength("hello"), .body = "hello"},
        ParseCase{.name = "BytesAfterTheAnswerAreNotPartOfIt",
                  .bytes = withLength("hello") + "HTTP/1.1 500",
                  .body = "hello"},
        ParseCase{.name = "ZeroLength", .bytes = withLength("")},
        ParseCase{.name = "Chunked",
                  .bytes = kChunked + "5;name=value\r\nhello\r\n6\r\n world\r\n0\r\nx-trailer: t\r\n\r\n",
                  .body = "hello world"},
        ParseCase{.name = "ChunkSizeWithLeadingZeros",
                  .bytes = kChunked + "0000000000000000a\r\n0123456789\r\n000000000000000000\r\n\r\n",
                  .body = "0123456789"},
        ParseCase{.name = "RepeatedEqualLocations",
                  .bytes = "HTTP/1.1 302 Found\r\nlocation: /a\r\nLocation: /a\r\ncontent-length: 0\r\n\r\n",
                  .status = 302},
        ParseCase{.name = "ChunkSizeInUpperCaseHex",
                  .bytes = kChunked + "A\r\n0123456789\r\n0\r\n\r\n",
                  .body = "0123456789"},
        ParseCase{.name = "ChunkedEndingAtCloseAfterTheLastChunk",
                  .bytes = kChunked + "2\r\nok\r\n0\r\n",
                  .closes = true,
                  .body = "ok"},
        ParseCase{.name = "TransferCodingOverridesContentLength",
                  .bytes = "HTTP/1.1 200 OK\r\ncontent-length: 99\r\ntransfer-encoding: Chunked\r\n\r\n"
                           "2\r\nok\r\n0\r\n\r\n",
                  .body = "ok"},
        ParseCase{.name = "CloseDelimitedEndsAtTheClose",
                  .bytes = "HTTP/1.1 200 OK\r\nconnection: close\r\n\r\n{\"status\":\"success\"}",
                  .closes = true,
                  .body = "{\"status\":\"success\"}"},
        ParseCase{.name = "CloseDelimitedWaitsForTheClose",
                  .bytes = "HTTP/1.1 200 OK\r\n\r\npartial",
                  .state = State::ReadingBody,
                  .body = "partial"},
        ParseCase{.name = "CloseDelimitedEmpty", .bytes = "HTTP/1.0 200 OK\r\n\r\n", .closes = true},
        ParseCase{.name = "AnswerToHeadHasNoBody",
                  .bytes = "HTTP/1.1 200 OK\r\ncontent-length: 120\r\n\r\n",
                  .headRequest = true},
        ParseCase{.name = "NoContentHasNoBody", .bytes = "HTTP/1.1 204 No Content\r\n\r\n", .status = 204},
        ParseCase{.name = "NotModifiedHasNoBody",
                  .bytes = "HTTP/1.1 304 Not Modified\r\ncontent-length: 7\r\n\r\n",
                  .status = 304},
        ParseCase{.name = "InterimAnswersAreSkipped",
                  .bytes = "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Early Hints\r\nlink: </a>\r\n\r\n" +
                           withLength("ok"),
                  .body = "ok"},
        ParseCase{.name = "RepeatedEqualLengths",
                  .bytes = "HTTP/1.1 200 OK\r\ncontent-length: 2\r\nContent-Length: 2, 2\r\n\r\nok",
                  .body = "ok"},
        ParseCase{.name = "BareLineFeeds", .bytes = "HTTP/1.1 200 OK\ncontent-length: 2\n\nok", .body = "ok"},
        ParseCase{
            .name = "NoReasonPhrase", .bytes = "HTTP/1.1 404\r\ncontent-length: 0\r\n\r\n", .status = 404},
        ParseCase{.name = "AnyThreeDigitStatus",
                  .bytes = "HTTP/1.1 599 Odd\r\ncontent-length: 0\r\n\r\n",
                  .status = 599}),
    [](const auto& info) { return std::string(info.param.name); });

// Answers that break the format. Status codes are accepted from 100 to 599, so 099 and 600 fail
// although both have three digits, and 101 fails because the connection would leave HTTP.
// NulInAField passes its length of 29 because a plain literal would end at the NUL.
// EndlessChunkSizeLine has 5000 characters and no line end, so it must be refused by its length
// without waiting for the line to finish.
INSTANTIATE_TEST_SUITE_P(
    Refusals, HttpResponseParserTable,
    ::testing::Values(
        ParseCase{.name = "NotHttp",
                  .bytes = "SSH-2.0-OpenSSH_9.2\r\n\r\n",
                  .state = State::Failed,
                  .failure = Failure::Malformed,
                  .problem = "status line is not HTTP/1.x (line 1 of its head)"},
        ParseCase{.name = "OtherHttpVersion",
                  .bytes = "HTTP/2 200\r\n\r\n",
                  .state = State::Failed,
                  .failure = Failure::Malformed,
                  .problem = "status line"},
        ParseCase{.name = "StatusCodeNotThreeDigits",
                  .bytes = "HTTP/1.1 20 OK\r\n\r\n",
                  .state = State::Failed,
                  .failure = Failure::Malformed,
                  .problem = "status code"},
        ParseCase{.name = "StatusCodeWithLetter",
                  .bytes = "HTTP/1.1 2x0 OK\r\n\r\n",
                  .state = State::Failed,
                  .failure = Failure::Malformed,
                  .problem = "status code"},
        ParseCase{.name = "StatusAbove599",
                  .bytes = "HTTP/1.1 600 Beyond\r\ncontent-length: 0\r\n\r\n",
                  .state = State::Failed,
                  .failure = Failure::Malformed,
                  .problem = "status code is not valid (line 1 of its head)"},
        ParseCase{.name = "StatusNineHundredNinetyNine",
                  .bytes = "HTTP/1.1 999 X\r\n\r\n",
                  .state = State::Failed,
                  .failure = Failure::Malformed,
                  .problem = "status code"},
        ParseCase{.name = "StatusBelow100",
                  .bytes = "HTTP/1.1 099 X\r\n\r\n",
                  .state = State::Failed,
                  .failure = Failure::Malformed,
                  .problem = "status code"},
        ParseCase{.name = "Http10WithTransferCoding",
                  .bytes = "HTTP/1.0 200 OK\r\ntransfer-encoding: chunked\r\n\r\n2\r\nok\r\n0\r\n\r\n",
                  .state = State::Failed,
                  .failure = Failure::Malformed,
                  .problem = "HTTP/1.0 answer with a transfer coding"},
        ParseCase{.name = "TwoDifferentLocations",
                  .bytes = "HTTP/1.1 302 Found\r\nlocation: https://a.example/\r\n"
                           "location: https://b.example/\r\ncontent-length: 0\r\n\r\n",
                  .state = State::Failed,
                  .failure = Failure::Malformed,
                  .problem = "two different location fields"},
        ParseCase{.name = "SwitchingProtocols",
                  .bytes = "HTTP/1.1 101 Switching Protocols\r\n\r\n",
                  .state = State::Failed,
                  .failure = Failure::Malformed,
                  .problem = "another protocol (101)"},
        ParseCase{.name = "SpaceBeforeColon",
                  .bytes = "HTTP/1.1 200 OK\r\ncontent-length : 2\r\n\r\nok",
                  .state = State::Failed,
                  .failure = Failure::Malformed,
                  .problem = "header name is not valid"},
        ParseCase{.name = "LineWithoutColon",
                  .bytes = "HTTP/1.1 200 OK\r\ngarbage\r\n\r\n",
                  .state = State::Failed,
                  .failure = Failure::Malformed,
                  .problem = "not \"name: value\""},
        ParseCase{.name = "FoldBeforeAnyField",
                  .bytes = "HTTP/1.1 200 OK\r\n folded\r\n\r\n",
                  .state = State::Failed,
                  .failure = Failure::Malformed,
                  .problem = "continuation line"},
        ParseCase{.name = "StrayCarriageReturn",
                  .bytes = "HTTP/1.1 200 OK\r\nx-a: a\rb\r\n\r\n",
                  .state = State::Failed,
                  .failure = Failure::Malformed,
                  .problem = "carriage return"},
        ParseCase{.name = "NulInAField",
                  .bytes = QByteArray("HTTP/1.1 200 OK\r\nx-a: a\0b\r\n\r\n", 29),
                  .state = State::Failed,
                  .failure = Failure::Malformed,
                  .problem = "NUL"},
        ParseCase{.name = "DifferentLengths",
                  .bytes = "HTTP/1.1 200 OK\r\ncontent-length: 2\r\ncontent-length: 3\r\n\r\nok!",
                  .state = State::Failed,
                  .failure = Failure::Malformed,
                  .problem = "different content-lengths"},
        ParseCase{.name = "LengthNotANumber",
                  .bytes = "HTTP/1.1 200 OK\r\ncontent-length: 12abc\r\n\r\n",
                  .state = State::Failed,
                  .failure = Failure::Malformed,
                  .problem = "content-length is not a number"},
        ParseCase{.name = "NegativeLength",
                  .bytes = "HTTP/1.1 200 OK\r\ncontent-length: -1\r\n\r\n",
                  .state = State::Failed,
                  .failure = Failure::Malformed,
                  .problem = "content-length is not a number"},
        ParseCase{.name = "UnreadableTransferCoding",
                  .bytes = "HTTP/1.1 200 OK\r\ntransfer-encoding: gzip, chunked\r\n\r\n",
                  .state = State::Failed,
                  .failure = Failure::Malformed,
                  .problem = "transfer coding \"gzip, chunked\""},
        ParseCase{.name = "ChunkSizeNotHex",
                  .bytes = kChunked + "zz\r\n",
                  .state = State::Failed,
                  .failure = Failure::Malformed,
                  .problem = "chunk size is not a hexadecimal number"},
        ParseCase{.name = "ChunkLongerThanItsSize",
                  .bytes = kChunked + "2\r\nokay\r\n",
                  .state = State::Failed,
                  .failure = Failure::Malformed,
                  .problem = "does not end where its size says"},
        ParseCase{.name = "EndlessChunkSizeLine",
                  .bytes = kChunked + "2;" + QByteArray(5000, 'x'),
                  .state = State::Failed,
                  .failure = Failure::Malformed,
                  .problem = "chunk size line is longer"}),
    [](const auto& info) { return std::string(info.param.name); });

// A declared length is refused from the head, long before that many bytes arrive. In
// ChunksAddingUpOverTheLimit, 0x80000 + 0x80001 is 524288 + 524289 = 1048577, one byte too many,
// and the second chunk is refused at its size line, before its data. Numbers too long for 64 bits,
// such as thirty nines or eighteen F digits, must count as TooLarge and neither wrap around into a
// small size nor be called malformed.
INSTANTIATE_TEST_SUITE_P(
    Limits, HttpResponseParserTable,
    ::testing::Values(
        ParseCase{.name = "DeclaredLengthOverTheLimit",
                  .bytes = "HTTP/1.1 200 OK\r\ncontent-length: 1048577\r\n\r\n{",
                  .state = State::Failed,
                  .failure = Failure::TooLarge,
                  .problem = "its body is larger than 1048576 bytes"},
        ParseCase{.name = "LengthWithThirtyDigits",
                  .bytes = "HTTP/1.1 200 OK\r\ncontent-length: " + QByteArray(30, '9') + "\r\n\r\n",
                  .state = State::Failed,
                  .failure = Failure::TooLarge,
                  .problem = "larger than"},
        ParseCase{.name = "StreamedBodyOverTheLimit",
                  .bytes = "HTTP/1.1 200 OK\r\n\r\n" + QByteArray(kMaxBody + 1, 'a'),
                  .state = State::Failed,
                  .failure = Failure::TooLarge,
                  .problem = "its body is larger than 1048576 bytes"},
        ParseCase{.name = "BodyExactlyAtTheLimit",
                  .bytes = "HTTP/1.1 200 OK\r\n\r\n" + QByteArray(kMaxBody, 'a'),
                  .closes = true,
                  .body = QByteArray(kMaxBody, 'a')},
        ParseCase{.name = "HugeChunkSizeAfterLeadingZeros",
                  .bytes = kChunked + "000000" + QByteArray(15, 'F') + "\r\n",
                  .state = State::Failed,
                  .failure = Failure::TooLarge,
                  .problem = "larger than"},
        ParseCase{.name = "HugeChunkSize",
                  .bytes = kChunked + "FFFFFFFFFFFFFFFFFF\r\n",
                  .state = State::Failed,
                  .failure = Failure::TooLarge,
                  .problem = "larger than"},
        ParseCase{.name = "ChunksAddingUpOverTheLimit",
                  .bytes = kChunked + "80000\r\n" + QByteArray(0x80000, 'a') + "\r\n80001\r\n",
                  .state = State::Failed,
                  .failure = Failure::TooLarge,
                  .problem = "larger than"},
        ParseCase{.name = "HeadOverTheLimit",
                  .bytes = "HTTP/1.1 200 OK\r\nx-big: " + QByteArray(70 * 1024, 'a') + "\r\n\r\n",
                  .state = State::Failed,
                  .failure = Failure::TooLarge,
                  .problem = "head is larger than 65536"},
        ParseCase{.name = "EndlessInterimAnswers",
                  .bytes =
                      [] {
                          // Each interim answer is 25 bytes, so the loop stops after 2868 of them
                          // at 71700 bytes. No single head comes near 65536, so the limit has to
                          // count all heads of the exchange together.
                          QByteArray bytes;
                          while (bytes.size() < 70 * 1024) {
                              bytes += "HTTP/1.1 100 Continue\r\n\r\n";
                          }
                          return bytes;
                      }(),
                  .state = State::Failed,
                  .failure = Failure::TooLarge,
                  .problem = "head is larger"},
        ParseCase{.name = "TooManyFields",
                  .bytes = manyHeaders(101),
                  .state = State::Failed,
                  .failure = Failure::TooLarge,
                  .problem = "more than 100 header fields"},
        ParseCase{.name = "AHundredFieldsAreFine", .bytes = manyHeaders(99)}),
    [](const auto& info) { return std::string(info.param.name); });

// The close comes too early, and the message tells how far the answer got. An interim answer alone
// counts as being in the head, since the final answer has not started. ShortOfItsLength has 5 of
// 100 bytes. In InsideAChunk the size 10 is hexadecimal, so 3 of 16 bytes are there.
INSTANTIATE_TEST_SUITE_P(EarlyClose, HttpResponseParserTable,
                         ::testing::Values(ParseCase{.name = "NothingAtAll",
                                                     .bytes = "",
                                                     .closes = true,
                                                     .state = State::Failed,
                                                     .failure = Failure::Incomplete,
                                                     .problem = "ended before it"},
                                           ParseCase{.name = "InTheHead",
                                                     .bytes = "HTTP/1.1 200 OK\r\ncontent-",
                                                     .closes = true,
                                                     .state = State::Failed,
                                                     .failure = Failure::Incomplete,
                                                     .problem = "ended in its head"},
                                           ParseCase{.name = "AfterAnInterimAnswer",
                                                     .bytes = "HTTP/1.1 100 Continue\r\n\r\n",
                                                     .closes = true,
                                                     .state = State::Failed,
                                                     .failure = Failure::Incomplete,
                                                     .problem = "ended in its head"},
                                           ParseCase{
                                               .name = "ShortOfItsLength",
                                               .bytes = "HTTP/1.1 200 OK\r\ncontent-length: 100\r\n\r\nshort",
                                               .closes = true,
                                               .state = State::Failed,
                                               .failure = Failure::Incomplete,
                                               .problem = "after 5 of 100 bytes"},
                                           ParseCase{.name = "InsideAChunk",
                                                     .bytes = kChunked + "10\r\nabc",
                                                     .closes = true,
                                                     .state = State::Failed,
                                                     .failure = Failure::Incomplete,
                                                     .problem = "inside its chunked body"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HttpResponseParserHead, KeepsFieldsInOrderWithLowerCaseNamesAndUnfoldsLines) {
    HttpResponseParser parser;
    parser.feed(
        "HTTP/1.1 302 Found\r\nLocation:  /next \r\nX-Folded: one\r\n\t two\r\nSet-Cookie: a=1\r\n"
        "set-cookie: b=2\r\nX-Empty:\r\ncontent-length: 0\r\n\r\n");
    ASSERT_EQ(parser.state(), State::Complete) << parser.problem().toStdString();
    const HttpResponseHead& head = parser.head();
    EXPECT_EQ(head.statusCode, 302);
    EXPECT_EQ(head.reason, "Found");
    // The white space around a value is not part of it; the name is looked up in lower case
    // although it was sent as Location.
    EXPECT_EQ(head.value("location"), "/next");
    // The line break and the tab and space after it become one space.
    EXPECT_EQ(head.value("x-folded"), "one two");
    // Fields that repeat are joined with a comma in the order they came, under one name although
    // the two were written in different case.
    EXPECT_EQ(head.value("set-cookie"), "a=1, b=2");
    // Null means that the field was not sent, empty means that it was sent without a value, and
    // the two must not be merged.
    EXPECT_FALSE(head.value("x-empty").isNull());
    EXPECT_TRUE(head.value("x-empty").isEmpty());
    EXPECT_TRUE(head.value("x-missing").isNull());
    EXPECT_TRUE(parser.receivedAnything());
}

TEST(HttpResponseParserHead, IsCompleteBeforeTheBody) {
    HttpResponseParser parser;
    // Two of the four declared bytes: the head is finished but the answer is not.
    parser.feed("HTTP/1.1 200 OK\r\ncontent-length: 4\r\n\r\nab");
    EXPECT_TRUE(parser.headComplete());
    EXPECT_EQ(parser.state(), State::ReadingBody);
    EXPECT_EQ(parser.framing(), HttpResponseParser::Framing::ContentLength);
    // A second call carries on where the first one stopped; the body must join both pieces.
    parser.feed("cd");
    EXPECT_EQ(parser.state(), State::Complete);
    EXPECT_EQ(parser.body(), "abcd");
}

// A broken answer's error says where and what, never what it read there:
// the line may carry a cookie's value.
TEST(HttpResponseParserErrors, QuoteNothingTheServerSent) {
    struct Case {
        const char* what;
        QByteArray bytes;
        const char* position;
    };
    // The same value sits in a different part of each answer, so one search per message is enough.
    // It has to stay neither a decimal number, nor hexadecimal, nor the name of a registered
    // coding, or some rows would no longer fail.
    const QByteArray secret = "ZQ5ecret7b1d";
    const Case cases[] = {
        {"status line", "PHPSESSID " + secret + "\r\n\r\n", "line 1 of its head"},
        {"status code", "HTTP/1.1 9" + secret + "\r\n\r\n", "line 1 of its head"},
        {"header line without a colon", "HTTP/1.1 200 OK\r\nSet-Cookie PHPSESSID " + secret + "\r\n\r\n",
         "line 2 of its head"},
        {"header name", "HTTP/1.1 200 OK\r\nx: 1\r\n" + secret + "=a b: c\r\n\r\n", "line 3 of its head"},
        {"transfer coding", "HTTP/1.1 200 OK\r\ntransfer-encoding: " + secret + "\r\n\r\n",
         "does not register"},
        {"content-length", "HTTP/1.1 200 OK\r\ncontent-length: " + secret + "\r\n\r\n", "not a number"},
        {"chunk size", "HTTP/1.1 200 OK\r\ntransfer-encoding: chunked\r\n\r\n2\r\nok\r\n" + secret + "\r\n",
         "at byte 2 of its body"},
        {"trailer field", "HTTP/1.1 200 OK\r\ntransfer-encoding: chunked\r\n\r\n0\r\n" + secret + "\r\n\r\n",
         "line 1 of its trailer fields"},
    };
    for (const Case& c : cases) {
        HttpResponseParser parser(HttpParserLimits{.maxBodyBytes = kMaxBody}, false);
        parser.feed(c.bytes);
        ASSERT_EQ(parser.state(), State::Failed) << c.what;
        EXPECT_TRUE(parser.problem().contains(QLatin1String(c.position)))
            << c.what << ": " << parser.problem().toStdString();
        EXPECT_FALSE(parser.problem().contains(QLatin1String(secret)))
            << c.what << ": " << parser.problem().toStdString();
    }
}

}  // namespace
}  // namespace orvanta::app

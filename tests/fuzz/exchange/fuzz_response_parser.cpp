// Any bytes from a server, in any pieces: reading them as an answer never
// crashes, ends in the same outcome however the bytes are split, stays
// within its limits, and every refusal says why. A complete answer's body
// then goes through the gzip decoder with its limit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "exchange/transport/content_decoding.h"
#include "exchange/transport/http_response_parser.h"

namespace {

using orvanta::app::HttpParserLimits;
using orvanta::app::HttpResponseParser;

// Small limits, so that the fuzzer reaches them.
constexpr HttpParserLimits kLimits{.maxHeadBytes = 2048, .maxHeaderFields = 20, .maxBodyBytes = 8192};

HttpResponseParser read(QByteArrayView bytes, bool headRequest, bool closes, qsizetype piece) {
    HttpResponseParser parser(kLimits, headRequest);
    for (qsizetype at = 0; at < bytes.size(); at += piece) {
        parser.feed(bytes.sliced(at, std::min(piece, bytes.size() - at)));
    }
    if (closes) {
        parser.finishAtClose();
    }
    return parser;
}

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    // The first byte: whether the request was HEAD, whether the server then
    // closes, and the size of the pieces the rest arrives in.
    const std::uint8_t flags = data[0];
    const bool headRequest = flags & 1;
    const bool closes = flags & 2;
    const qsizetype piece = (flags >> 2) + 1;
    const QByteArrayView bytes(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));

    const HttpResponseParser whole = read(bytes, headRequest, closes, bytes.size() + 1);
    const HttpResponseParser pieces = read(bytes, headRequest, closes, piece);

    check(whole.state() == pieces.state());
    check(whole.failure() == pieces.failure());
    check(whole.body() == pieces.body());
    check(whole.headComplete() == pieces.headComplete());
    check(whole.body().size() <= kLimits.maxBodyBytes);
    if (closes) {
        check(whole.state() == HttpResponseParser::State::Complete ||
              whole.state() == HttpResponseParser::State::Failed);
    }
    if (whole.state() == HttpResponseParser::State::Failed) {
        check(whole.failure() != HttpResponseParser::Failure::None && !whole.problem().isEmpty());
        check(whole.problem() == pieces.problem());
        return 0;
    }
    if (whole.headComplete()) {
        check(whole.head().statusCode == pieces.head().statusCode);
        check(whole.head().statusCode >= 200 && whole.head().statusCode <= 999);
    }
    if (whole.state() == HttpResponseParser::State::Complete) {
        const auto decoded = orvanta::app::decodeContent(whole.head().value("content-encoding"), whole.body(),
                                                         kLimits.maxBodyBytes);
        check(decoded.failure != orvanta::app::DecodedContent::Failure::None ||
              decoded.body.size() <= kLimits.maxBodyBytes);
        check(decoded.failure == orvanta::app::DecodedContent::Failure::None || !decoded.problem.isEmpty());
    }
    return 0;
}

/*
 * Builds a multipart/form-data body in memory together with the content type and length that
 * describe it. A boundary is drawn first and then passed to the encoder, which writes one part per
 * field in the order given. The encoder does not search the values for the boundary, so its
 * randomness is what keeps them apart.
 */
#include "exchange/transport/multipart_form.h"

#include <QRandomGenerator>
#include <algorithm>

namespace orvanta::app {

namespace {

// The alphabet has 66 symbols, so this is 3 * 66 = 198. Bytes 198 to 255 would map to indexes 0 to
// 57 a fourth time and favour those symbols.
constexpr std::uint8_t kUnbiasedByteLimit = 256 / kBoundaryAlphabet.size() * kBoundaryAlphabet.size();

// Plain ASCII values go without the extra headers. An empty value gets them, and so does one
// containing é (0xE9).
bool needsExplicitTextType(const QString& value) {
    return value.isEmpty() ||
           std::any_of(value.cbegin(), value.cend(), [](QChar c) { return c.unicode() > 0x7F; });
}

// A quote or a line break in a name would end the parameter or the header
// early; encode them the way browsers do so the name stays one token.
QByteArray escapedFieldName(const QString& name) {
    QByteArray escaped;
    for (const char c : name.toUtf8()) {
        switch (c) {
            case '"':
                escaped += "%22";
                break;
            case '\r':
                escaped += "%0D";
                break;
            case '\n':
                escaped += "%0A";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

}  // namespace

QByteArray makeBoundary() {
    return makeBoundary(
        [] { return static_cast<std::uint8_t>(QRandomGenerator::system()->generate() & 0xFF); });
}

// Appends 51 random symbols to the 19-character prefix. The source must keep yielding some bytes
// below 198, or the loop never ends.
QByteArray makeBoundary(const RandomByteSource& randomByte) {
    QByteArray boundary = kBoundaryPrefix.toByteArray();
    boundary.reserve(kBoundaryLength);
    while (boundary.size() < kBoundaryLength) {
        const std::uint8_t byte = randomByte();
        if (byte >= kUnbiasedByteLimit) {
            continue;
        }
        boundary += kBoundaryAlphabet[byte % kBoundaryAlphabet.size()];
    }
    return boundary;
}

MultipartForm encodeMultipartForm(const FormFields& fields, QByteArrayView boundary) {
    MultipartForm form;
    QByteArray& body = form.body;
    for (const auto& [name, value] : fields) {
        body += "--";
        body += boundary;
        body += "\r\n";
        body += "content-disposition: form-data; name=\"";
        body += escapedFieldName(name);
        body += "\"\r\n";
        if (needsExplicitTextType(value)) {
            body += "content-type: text/plain; charset=utf-8\r\n";
            body += "content-transfer-encoding: binary\r\n";
        }
        body += "\r\n";
        body += value.toUtf8();
        // This line break belongs to the delimiter that follows, not to the value.
        body += "\r\n";
    }
    body += "--";
    body += boundary;
    body += "--\r\n";
    // The boundary stands unquoted, which works because the prefix and alphabet hold only
    // characters allowed in a header token.
    form.contentType = "multipart/form-data; boundary=" + boundary.toByteArray();
    // Counts encoded bytes, not characters: é adds 2.
    form.contentLength = body.size();
    return form;
}

}  // namespace orvanta::app

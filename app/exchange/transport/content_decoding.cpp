#include "exchange/transport/content_decoding.h"

#include <zlib.h>

#include <QList>
#include <algorithm>

namespace orvanta::app {

namespace {

// The output grows by at most this much a round, so a small body that expands enormously is
// stopped soon after it passes the limit, not once it is fully expanded.
constexpr qsizetype kOutputStep = 64 * 1024;
// gzip's window bits plus 16: read a gzip header and trailer, not zlib's.
constexpr int kGzipWindowBits = 15 + 16;

DecodedContent failed(DecodedContent::Failure failure, QString problem) {
    DecodedContent result;
    result.failure = failure;
    result.problem = std::move(problem);
    return result;
}

QString tooLarge(qint64 maxBytes) {
    return QStringLiteral("it would be larger than %1 bytes").arg(maxBytes);
}

// Frees zlib's state however decoding ends.
class Inflater {
public:
    Inflater() { ready_ = inflateInit2(&stream_, kGzipWindowBits) == Z_OK; }
    ~Inflater() {
        // Only a stream that was initialised has state to free.
        if (ready_) {
            inflateEnd(&stream_);
        }
    }
    // A copy would make two objects free the same zlib state.
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    bool ready() const { return ready_; }
    z_stream& stream() { return stream_; }

private:
    z_stream stream_{};
    bool ready_ = false;
};

bool isGzipStart(QByteArrayView bytes) {
    // The two bytes that open every gzip member; the size check comes first so that a single
    // leftover byte is not read past.
    return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0x1f &&
           static_cast<unsigned char>(bytes[1]) == 0x8b;
}

}  // namespace

DecodedContent gunzip(QByteArrayView compressed, qint64 maxBytes) {
    Inflater inflater;
    if (!inflater.ready()) {
        return failed(DecodedContent::Failure::Corrupt, QStringLiteral("the decompressor could not start"));
    }
    z_stream& stream = inflater.stream();
    // zlib's input pointer is not const, but inflate() only reads through it.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    // A body is at most a few MiB, well within zlib's unsigned int.
    stream.avail_in = static_cast<uInt>(compressed.size());

    QByteArray output;
    for (;;) {
        // Room for one byte more than allowed, so going over the limit shows.
        const qsizetype room = std::min<qint64>(kOutputStep, maxBytes + 1 - output.size());
        const qsizetype before = output.size();
        output.resize(before + room);
        // resize() may have moved the buffer, so the output pointer is set afresh each round.
        stream.next_out = reinterpret_cast<Bytef*>(output.data() + before);
        stream.avail_out = static_cast<uInt>(room);
        const int status = inflate(&stream, Z_NO_FLUSH);
        // avail_out is the part left unfilled; cutting it off leaves only decoded bytes.
        output.resize(before + room - stream.avail_out);
        if (output.size() > maxBytes) {
            return failed(DecodedContent::Failure::TooLarge, tooLarge(maxBytes));
        }
        if (status == Z_STREAM_END) {
            const QByteArrayView rest(reinterpret_cast<const char*>(stream.next_in), stream.avail_in);
            if (rest.isEmpty()) {
                break;
            }
            // gzip allows several members one after another.
            if (!isGzipStart(rest) || inflateReset(&stream) != Z_OK) {
                return failed(
                    DecodedContent::Failure::Corrupt,
                    QStringLiteral("%1 bytes follow the end of the compressed data").arg(rest.size()));
            }
            continue;
        }
        // There was room for output, so no progress with no input left means the data stops before
        // its trailer.
        if (status == Z_BUF_ERROR && stream.avail_in == 0) {
            return failed(DecodedContent::Failure::Corrupt, QStringLiteral("the compressed data ends early"));
        }
        if (status == Z_MEM_ERROR) {
            return failed(DecodedContent::Failure::Corrupt,
                          QStringLiteral("the decompressor ran out of memory"));
        }
        if (status != Z_OK && status != Z_BUF_ERROR) {
            // zlib does not set a message for every error, hence the number as a substitute.
            const QString reason =
                stream.msg ? QString::fromLatin1(stream.msg) : QStringLiteral("error %1").arg(status);
            return failed(DecodedContent::Failure::Corrupt,
                          QStringLiteral("the compressed data is corrupt (%1)").arg(reason));
        }
    }
    DecodedContent result;
    result.body = std::move(output);
    return result;
}

DecodedContent decodeContent(QByteArrayView contentEncoding, QByteArray body, qint64 maxBytes) {
    QList<QByteArray> codings;
    for (const QByteArray& coding : contentEncoding.toByteArray().split(',')) {
        const QByteArray name = coding.trimmed().toLower();
        if (!name.isEmpty() && name != "identity") {
            codings.append(name);
        }
    }
    if (codings.isEmpty()) {
        DecodedContent result;
        result.body = std::move(body);
        return result;
    }
    if (codings.size() > 1 || (codings[0] != "gzip" && codings[0] != "x-gzip")) {
        // Named only when they are codings HTTP registers: the field could
        // carry anything the server likes.
        static const QList<QByteArray> kRegistered = {
            "gzip", "x-gzip", "deflate", "compress", "x-compress", "br", "zstd", "exi", "pack200-gzip"};
        const bool registered = std::all_of(codings.begin(), codings.end(), [](const QByteArray& coding) {
            return kRegistered.contains(coding);
        });
        return failed(
            DecodedContent::Failure::Unsupported,
            QStringLiteral("it is encoded %1, but the client offers gzip only")
                .arg(registered ? QStringLiteral("as \"%1\"").arg(QString::fromLatin1(codings.join(", ")))
                                : QStringLiteral("in a coding HTTP does not register")));
    }
    // An answer without a body (to HEAD, 204, 304) has nothing to decode.
    if (body.isEmpty()) {
        return DecodedContent{};
    }
    return gunzip(body, maxBytes);
}

}  // namespace orvanta::app

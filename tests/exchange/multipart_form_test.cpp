#include <gtest/gtest.h>

#include "exchange/transport/multipart_form.h"

namespace orvanta::app {
namespace {

const QByteArray kBoundary = "OrvantaFormBoundary" + QByteArray(51, 'x');

struct WireCase {
    const char* name;
    FormFields fields;
    QByteArray expectedBody;
};

class MultipartFormWire : public ::testing::TestWithParam<WireCase> {};

TEST_P(MultipartFormWire, WritesTheExactBytesAndLength) {
    const WireCase& c = GetParam();
    const MultipartForm form = encodeMultipartForm(c.fields, kBoundary);
    EXPECT_EQ(form.body, c.expectedBody) << form.body.constData();
    EXPECT_EQ(form.contentLength, c.expectedBody.size());
    EXPECT_EQ(form.contentType, "multipart/form-data; boundary=" + kBoundary);
}

const QByteArray kLine = "--" + kBoundary + "\r\n";
const QByteArray kEnd = "--" + kBoundary + "--\r\n";
const QByteArray kTextHeaders =
    "content-type: text/plain; charset=utf-8\r\ncontent-transfer-encoding: binary\r\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, MultipartFormWire,
    ::testing::Values(
        WireCase{"AsciiValuesHaveNoTypeLines",
                 {{"user_id", "mod42"}, {"password", "s3cret!"}, {"mac_address", "AA-BB-CC-DD-EE-FF"}},
                 kLine + "content-disposition: form-data; name=\"user_id\"\r\n\r\nmod42\r\n" + kLine +
                     "content-disposition: form-data; name=\"password\"\r\n\r\ns3cret!\r\n" + kLine +
                     "content-disposition: form-data; name=\"mac_address\"\r\n\r\nAA-BB-CC-DD-EE-FF\r\n" +
                     kEnd},
        WireCase{"EmptyValueGetsTypeLines",
                 {{"user_id", ""}},
                 kLine + "content-disposition: form-data; name=\"user_id\"\r\n" + kTextHeaders + "\r\n\r\n" +
                     kEnd},
        WireCase{"AccentedValueGetsTypeLinesAndUtf8",
                 {{"password", QString::fromUtf8("caf\xC3\xA9")}},
                 kLine + "content-disposition: form-data; name=\"password\"\r\n" + kTextHeaders +
                     "\r\ncaf\xC3\xA9\r\n" + kEnd},
        WireCase{"CharacterAtU007FIsStillAscii",
                 {{"k", QString(QChar(0x7F))}},
                 kLine + "content-disposition: form-data; name=\"k\"\r\n\r\n\x7F\r\n" + kEnd},
        WireCase{"ValueLineBreaksAreSentAsIs",
                 {{"k", "a\r\nb"}},
                 kLine + "content-disposition: form-data; name=\"k\"\r\n\r\na\r\nb\r\n" + kEnd},
        WireCase{"NameCannotBreakOutOfItsQuotes",
                 {{"a\"b\r\nc", "v"}},
                 kLine + "content-disposition: form-data; name=\"a%22b%0D%0Ac\"\r\n\r\nv\r\n" + kEnd},
        WireCase{"NoFieldsIsJustTheClosingLine", {}, kEnd}),
    [](const auto& info) { return std::string(info.param.name); });

// The length rule the service relies on: 76 bytes per part plus its header
// and value, and 76 for the closing line.
TEST(MultipartFormLength, FollowsThePerPartRule) {
    const FormFields fields = {
        {"user_id", "m"}, {"password", QString::fromUtf8("p\xC3\xA4ss")}, {"mac_address", ""}};
    qint64 expected = 76;
    for (const auto& [name, value] : fields) {
        const QByteArray header =
            "content-disposition: form-data; name=\"" + name.toUtf8() + "\"\r\n" +
            (value.isEmpty() || value.toUtf8().size() != value.size() ? kTextHeaders : "") + "\r\n";
        expected += 76 + header.size() + value.toUtf8().size();
    }
    EXPECT_EQ(encodeMultipartForm(fields, kBoundary).contentLength, expected);
}

}  // namespace
}  // namespace orvanta::app

/*
 * Checks the exact bytes of an HTTP/1.1 request as it goes onto the connection. The request line
 * comes first, then Host, User-Agent and Accept-Encoding, and for a form also content-type and
 * content-length, then an empty line and the body. Whole byte strings are compared, so an extra
 * header, another order or another spelling fails the test.
 */
#include <gtest/gtest.h>

#include "exchange/transport/http_request.h"

namespace orvanta::app {
namespace {

TEST(HttpRequestBytes, PostCarriesOnlyTheListedHeadersAndTheExactBody) {
    // A fixed boundary in place of a random one keeps the expected content-type line constant.
    const MultipartForm form = encodeMultipartForm({{"user_id", "mod42"}}, "OrvantaFormBoundary-x");
    const QByteArray bytes =
        encodeRequest(HttpRequest::post(QUrl("https://centre.a.test/center/api/center_login_api.php"), form));
    EXPECT_EQ(bytes,
              "POST /center/api/center_login_api.php HTTP/1.1\r\n"
              "Host: centre.a.test\r\n"
              "User-Agent: Mozilla/5.0\r\n"
              "Accept-Encoding: gzip\r\n"
              "content-type: multipart/form-data; boundary=OrvantaFormBoundary-x\r\n"
              "content-length: " +
                  QByteArray::number(form.body.size()) + "\r\n\r\n" + form.body);
}

struct TargetCase {
    const char* name;
    QByteArray method;
    QString url;
    // The request line and the Host line only; the test appends the headers that are the same for
    // each row.
    QByteArray expectedHead;
};

class HttpRequestTargetTable : public ::testing::TestWithParam<TargetCase> {};

TEST_P(HttpRequestTargetTable, NamesTheHostAndPathAsSent) {
    const TargetCase& c = GetParam();
    EXPECT_EQ(encodeRequest(HttpRequest::withoutBody(c.method, QUrl(c.url))),
              c.expectedHead + "User-Agent: Mozilla/5.0\r\nAccept-Encoding: gzip\r\n\r\n");
}

// Port 443 is the default for https and is left out of Host, whereas 8443 is named. A space in the
// path becomes %20, but a %20 already in the query stays as it is and does not turn into %2520.
// The UTF-8 literal is split because the c after \xBC would otherwise be read as part of the
// hexadecimal escape.
INSTANTIATE_TEST_SUITE_P(
    Cases, HttpRequestTargetTable,
    ::testing::Values(
        TargetCase{"GetWithoutBodyHeaders", "GET", "https://a.test/x", "GET /x HTTP/1.1\r\nHost: a.test\r\n"},
        TargetCase{"HeadWithQuery", "HEAD", "https://a.test/x.php?a=1&b=%20",
                   "HEAD /x.php?a=1&b=%20 HTTP/1.1\r\nHost: a.test\r\n"},
        TargetCase{"EmptyPathIsSlash", "GET", "https://a.test", "GET / HTTP/1.1\r\nHost: a.test\r\n"},
        TargetCase{"OtherPortIsNamed", "GET", "https://a.test:8443/",
                   "GET / HTTP/1.1\r\nHost: a.test:8443\r\n"},
        TargetCase{"DefaultPortIsNot", "GET", "https://a.test:443/", "GET / HTTP/1.1\r\nHost: a.test\r\n"},
        TargetCase{"Ipv6InBrackets", "GET", "https://[::1]:8443/", "GET / HTTP/1.1\r\nHost: [::1]:8443\r\n"},
        TargetCase{"InternationalNameInAscii", "GET",
                   QString::fromUtf8("https://b\xC3\xBC"
                                     "cher.test/"),
                   "GET / HTTP/1.1\r\nHost: xn--bcher-kva.test\r\n"},
        TargetCase{"PathIsPercentEncoded", "GET", "https://a.test/a b",
                   "GET /a%20b HTTP/1.1\r\nHost: a.test\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvanta::app

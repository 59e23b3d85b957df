// Any body, any status: interpreting it and writing its diagnostic lines
// never crash, and a granted login always carries the values the dashboard
// relies on.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <variant>

#include "login/answer/body_mask.h"
#include "login/answer/login_answer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    // The first byte picks the status: mostly 200, so that the JSON is read.
    const qint64 status = data[0] < 0xf0 ? 200 : 100 + data[0];
    const QString body =
        QString::fromUtf8(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    const orvanta::app::ApiResult result{status, body};

    const QStringList lines = orvanta::app::loginDiagnosticLines(result, QStringLiteral("s3cret"));
    if (lines.size() != 2 || !lines[0].startsWith(QLatin1String("STATUS: ")) ||
        !lines[1].startsWith(QLatin1String("BODY: "))) {
        std::abort();
    }

    try {
        const auto outcome =
            orvanta::app::interpretLoginAnswer(result, QStringLiteral("https://c.example/d"));
        if (const auto* handoff = std::get_if<orvanta::app::SessionHandoff>(&outcome)) {
            if (status != 200 || handoff->sessionId.isEmpty() || handoff->sessionName.isEmpty() ||
                handoff->dashboardUrl.isEmpty()) {
                std::abort();
            }
        }
    } catch (const orvanta::app::LoginAnswerError& error) {
        if (status != 200 || std::string(error.what()).empty()) {
            std::abort();
        }
    }
    return 0;
}

/*
 * Decides whether an answer is the result, leads to another request or ends the attempt. The
 * status and location are tested first, then the redirect count, then the resolved address, and
 * last the method for the next request. The functions keep no state, so the caller does the
 * counting.
 */
#include "exchange/transport/redirect_rule.h"

namespace orvanta::app {

namespace {

RedirectStep refuse(QString problem) {
    RedirectStep step;
    step.action = RedirectStep::Action::Refuse;
    step.problem = std::move(problem);
    return step;
}

}  // namespace

bool isFollowedRedirect(int statusCode, QByteArrayView location) {
    const bool redirect =
        statusCode == 301 || statusCode == 302 || statusCode == 303 || statusCode == 307 || statusCode == 308;
    return redirect && !location.trimmed().isEmpty();
}

QString describeAddress(const QUrl& url) {
    return url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
}

RedirectStep nextRedirect(const QUrl& current, QByteArrayView method, int statusCode, QByteArrayView location,
                          int redirectsSoFar) {
    if (!isFollowedRedirect(statusCode, location)) {
        return RedirectStep{};
    }
    // With a maximum of 5, counts 0 to 4 pass: the fifth redirect is followed and the sixth
    // refused. An ordinary answer after five redirects was already delivered above.
    if (redirectsSoFar >= kMaxRedirects) {
        return refuse(QStringLiteral("The login service redirected more than %1 times").arg(kMaxRedirects));
    }
    // Servers send raw UTF-8 or spaces in a location now and then; read it
    // leniently, then judge the address it resolves to.
    const QUrl relative(QString::fromUtf8(location.trimmed()), QUrl::TolerantMode);
    // A relative location such as "/login" takes scheme and host from the current address.
    QUrl target = current.resolved(relative);
    if (!relative.isValid() || !target.isValid()) {
        return refuse(QStringLiteral("The login service redirected to an address that is not valid"));
    }
    // Removed before the address is used, so a user name or password in the location reaches
    // neither the next request nor a message.
    target.setUserInfo(QString());
    target.setFragment(QString());
    // QUrl stores schemes in lower case, so "HTTPS" passes this exact comparison.
    if (target.scheme() != QLatin1String("https")) {
        return refuse(QStringLiteral("The login service redirected to %1, which is not an HTTPS address")
                          .arg(describeAddress(target)));
    }
    if (target.host().isEmpty()) {
        return refuse(QStringLiteral("The login service redirected to an address without a host"));
    }

    RedirectStep step;
    step.action = RedirectStep::Action::Follow;
    step.target = target;
    step.method = method.toByteArray();
    step.keepsBody = true;
    // A 303 turns PUT into GET but leaves HEAD alone. A 301 or 302 changes only POST, so a PUT is
    // sent again with its body.
    const bool becomesGet = (statusCode == 303 && method != "HEAD") ||
                            ((statusCode == 301 || statusCode == 302) && method == "POST");
    if (becomesGet) {
        step.method = "GET";
        step.keepsBody = false;
    }
    return step;
}

}  // namespace orvanta::app

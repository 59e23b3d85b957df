#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QUrl>

namespace orvanta::app {

// The login client follows at most this many redirects in one attempt.
inline constexpr int kMaxRedirects = 5;

// Whether an answer with this status and a location sends the client on:
// 301, 302, 303, 307 and 308 do; every other status is the result.
bool isFollowedRedirect(int statusCode, QByteArrayView location);

// What to do with one answer of a request to `current`.
struct RedirectStep {
    enum class Action {
        // The answer is the result.
        Deliver,
        // Send the request (as `method`, with or without its body) to `target`.
        Follow,
        // End the attempt: `problem` says why.
        Refuse,
    };
    Action action = Action::Deliver;
    QUrl target;
    QByteArray method;
    bool keepsBody = false;
    QString problem;
};

// The redirect rule: only to HTTPS, at most kMaxRedirects in a row; 303 (and
// 301 or 302 after a POST) turn the request into a GET without a body, 307
// and 308 resend it as it was. `redirectsSoFar` counts the ones followed
// already in this attempt.
RedirectStep nextRedirect(const QUrl& current, QByteArrayView method, int statusCode, QByteArrayView location,
                          int redirectsSoFar);

// An address as the client names it to a person: no user name, password,
// query or fragment.
QString describeAddress(const QUrl& url);

}  // namespace orvanta::app

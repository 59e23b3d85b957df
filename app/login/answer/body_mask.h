#pragma once

#include <QString>
#include <QStringList>

#include "exchange/api_result.h"

namespace orvanta::app {

// The body with the value of every member named session_id or PHPSESSID
// (and password, should a service ever echo one) replaced by "***", wherever
// it stands: JSON of any shape, truncated JSON, JSON quoted inside JSON at
// any depth, HTML pages (the name escaped with character references too),
// XML elements and attributes, PHP's debug dumps (print_r, var_dump,
// var_export, serialize, phpinfo's tables), form or cookie text. Names match
// without regard to case. Runs in time linear in the body's length.
QString maskSessionIds(const QString& body);

// The same, and also every occurrence of the password that was just sent, in
// the spellings an echoing page shows it in (see passwordOccurrences()), with
// the same mask.
QString maskSecrets(const QString& body, const QString& sentPassword);

// The text as one line that reads unambiguously: a backslash becomes "\\",
// line feed, carriage return and tab "\n", "\r" and "\t", other control
// characters "\xHH", and line separators and the marks that reorder text
// "\uHHHH" (lower-case hex). Everything else, non-ASCII text included, is
// kept as it is.
QString escapeToOneLine(const QString& text);

// A text of the centre's or of the moderator's as the log may hold it: masked
// as the BODY line is (session ids, and the password just sent), escaped to
// one line, and cut after `maxCharacters` of the masked text (" […]" then
// says so). Masked before it is cut, so that a cut never leaves part of a
// secret unrecognised.
QString maskedForLog(const QString& text, const QString& sentPassword, qsizetype maxCharacters = -1);

// The two diagnostic lines of one login exchange: "STATUS: <code>" and
// "BODY: <masked body>" (session ids and the password sent hidden), the body
// escaped to one line, so that a service cannot write lines that look like
// the client's own.
QStringList loginDiagnosticLines(const ApiResult& result, const QString& sentPassword);

}  // namespace orvanta::app

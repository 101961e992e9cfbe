/*
 * Sorts console lines by plain text search. One test picks the lines the errors filter lists, one
 * picks the lines drawn as errors, and a third picks each line's colour tone, falling back on the
 * error test. The word lists and the pattern are built once.
 */
#include "workflow/ConsoleLineRules.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace ConsoleLineRules {

namespace {

// True as soon as one needle occurs anywhere in the line. An empty list gives false.
bool containsAny(const QString& line, const QStringList& needles, Qt::CaseSensitivity cs)
{
    return std::any_of(needles.cbegin(), needles.cend(),
                       [&](const QString& needle) { return line.contains(needle, cs); });
}

} // namespace

bool matchesErrorFilter(const QString& line)
{
    static const QStringList words = {QStringLiteral("ERROR"),     QStringLiteral("FAILED"), QStringLiteral("FAILURE"),
                                      QStringLiteral("Exception"), QStringLiteral("FATAL"),  QStringLiteral("timeout")};
    // A status code counts only as a number of its own: no digit (or decimal point and digit)
    // right before or after it.
    static const QRegularExpression statusCode(
        QStringLiteral("(?<![0-9])(?<![0-9]\\.)(401|403|500)(?![0-9]|\\.[0-9])"));
    // Case-insensitive, so "error" and "Timeout" count here although isErrorLine ignores them. For
    // the codes, "HTTP 500." matches, while "1.500", "35009" and "500.5" do not.
    return containsAny(line, words, Qt::CaseInsensitive) || statusCode.match(line).hasMatch();
}

bool isErrorLine(const QString& line)
{
    static const QStringList words = {QStringLiteral("ERROR"), QStringLiteral("FAILED"), QStringLiteral("FAILURE"),
                                      QStringLiteral("Exception"), QStringLiteral("FATAL")};
    return containsAny(line, words, Qt::CaseSensitive);
}

Tone tone(const QString& line)
{
    if (line.contains(QLatin1String("ERROR")))
        return Tone::Error;
    if (line.contains(QLatin1String("WARNING")))
        return Tone::Warning;
    static const QStringList success = {QStringLiteral("COMPLETE"), QStringLiteral("SUCCESS"), QStringLiteral("OK")};
    if (containsAny(line, success, Qt::CaseSensitive))
        return Tone::Success;
    // Reached only with no ERROR, no WARNING and no success word. So "BUILD FAILED" is Error, but
    // "BUILD FAILED, OK" is Success.
    return isErrorLine(line) ? Tone::Error : Tone::Plain;
}

} // namespace ConsoleLineRules

/*
 * Orders version strings in the Debian manner. Each string has an optional numeric epoch before
 * the first colon, then an upstream part, then a revision after the last dash. The upstream parts
 * and revisions are compared by alternating runs of non-digits and digits. compare returns
 * negative, zero or positive, and isNewer asks for strictly greater.
 */
#include "update/DebianVersion.h"

namespace DebianVersion {

namespace {

struct Parts
{
    qint64 epoch = 0;
    QString upstream;
    QString revision;
};

Parts split(const QString& version)
{
    Parts parts;
    QString rest = version.trimmed();
    // An epoch is taken only when the colon is not first and the text before it is a number.
    // "x:1.0" keeps its colon in the upstream part.
    if (const qsizetype colon = rest.indexOf(QLatin1Char(':')); colon > 0) {
        bool ok = false;
        const qint64 epoch = rest.left(colon).toLongLong(&ok);
        if (ok) {
            parts.epoch = epoch;
            rest = rest.mid(colon + 1);
        }
    }
    // With no dash the revision is empty, which compares equal to "0".
    if (const qsizetype dash = rest.lastIndexOf(QLatin1Char('-')); dash >= 0) {
        parts.revision = rest.mid(dash + 1);
        rest = rest.left(dash);
    }
    parts.upstream = rest;
    return parts;
}

// A character's weight in the non-digit runs: "~" lowest (below the end), then the end, then
// letters, then everything else.
int order(QChar c)
{
    // Digits weigh 0, the same as the end of the text, so a run that stops where the other string
    // has a digit is not decided here.
    if (c.isDigit())
        return 0;
    if (c.isLetter() && c.unicode() < 128)
        return c.unicode();
    if (c == QLatin1Char('~'))
        return -1;
    // Characters are weighed by their code, so uppercase sorts before lowercase ("A" is 65, "a" is
    // 97). "." weighs 302, above every ASCII letter.
    return c.unicode() + 256;
}

int comparePart(const QString& a, const QString& b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() || j < b.size()) {
        int firstDifference = 0;
        // Example: comparing "1.0~rc1" with "1.0", after "1.0" the "~" weighs -1 against the end's
        // 0, so the release candidate is older.
        while ((i < a.size() && !a.at(i).isDigit()) || (j < b.size() && !b.at(j).isDigit())) {
            const int x = i < a.size() ? order(a.at(i)) : 0;
            const int y = j < b.size() ? order(b.at(j)) : 0;
            if (x != y)
                return x - y;
            ++i;
            ++j;
        }
        // Leading zeros are skipped, so "007" equals "7".
        while (i < a.size() && a.at(i) == QLatin1Char('0'))
            ++i;
        while (j < b.size() && b.at(j) == QLatin1Char('0'))
            ++j;
        // A longer digit run wins outright: "10" against "9" gives 1 even though its first digit
        // is lower. Only runs of equal length fall back to their first differing digit.
        while (i < a.size() && a.at(i).isDigit() && j < b.size() && b.at(j).isDigit()) {
            if (!firstDifference)
                firstDifference = a.at(i).unicode() - b.at(j).unicode();
            ++i;
            ++j;
        }
        if (i < a.size() && a.at(i).isDigit())
            return 1;
        if (j < b.size() && b.at(j).isDigit())
            return -1;
        if (firstDifference)
            return firstDifference;
    }
    return 0;
}

} // namespace

// The epoch decides first: "1:0.1" is newer than "9.9".
int compare(const QString& a, const QString& b)
{
    const Parts x = split(a);
    const Parts y = split(b);
    if (x.epoch != y.epoch)
        return x.epoch < y.epoch ? -1 : 1;
    if (const int upstream = comparePart(x.upstream, y.upstream))
        return upstream;
    return comparePart(x.revision, y.revision);
}

bool isNewer(const QString& candidate, const QString& base)
{
    return compare(candidate, base) > 0;
}

} // namespace DebianVersion

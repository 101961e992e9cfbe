/*
 * Orders version texts by their numeric dot-separated parts; isNewer compares the lists that
 * numbers extracts.
 */
#include "update/ReleaseVersion.h"

#include <algorithm>

namespace ReleaseVersion {

QList<qint64> numbers(const QString& version)
{
    auto trimmed = [](QChar c) {
        return c == QLatin1Char('v') || c == QLatin1Char('V') || c == QLatin1Char(' ');
    };
    qsizetype begin = 0;
    qsizetype end = version.size();
    while (begin < end && trimmed(version.at(begin)))
        ++begin;
    while (end > begin && trimmed(version.at(end - 1)))
        --end;
    QList<qint64> list;
    // A piece that is not a plain integer is skipped rather than ending the list: "1.x.3" gives 1,
    // 3.
    for (const QString& piece : version.mid(begin, end - begin).split(QLatin1Char('.'), Qt::SkipEmptyParts)) {
        bool ok = false;
        const qint64 number = piece.toLongLong(&ok);
        if (ok)
            list.append(number);
    }
    return list;
}

bool isNewer(const QString& candidate, const QString& base)
{
    const QList<qint64> a = numbers(candidate);
    const QList<qint64> b = numbers(base);
    // The shorter list is padded with 0, so "1.0" and "1.0.0" compare equal. Equal versions give
    // false both ways.
    const qsizetype length = std::max(a.size(), b.size());
    for (qsizetype i = 0; i < length; ++i) {
        const qint64 x = a.value(i, 0);
        const qint64 y = b.value(i, 0);
        if (x != y)
            return x > y;
    }
    return false;
}

} // namespace ReleaseVersion

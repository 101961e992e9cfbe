/*
 * Tells commit hashes from ref names by a 7-to-40 hex-digit pattern and builds display text and
 * prefix comparisons on that test.
 */
#include "model/CommitHash.h"

#include <QRegularExpression>

namespace CommitHash {

bool isCommitHash(const QString& text)
{
    static const QRegularExpression hash(QStringLiteral("^[0-9a-fA-F]{7,40}$"));
    return hash.match(text).hasMatch();
}

QString refText(const QString& ref, const QString& commit)
{
    constexpr int shortLength = 7;
    const QString name = ref.trimmed();
    if (!isCommitHash(commit))
        return isCommitHash(name) ? name.left(shortLength) : name;
    const QString shortCommit = commit.left(shortLength);
    // The ref was a commit itself (a rollback names the commit it redeploys).
    if (name.isEmpty() || (isCommitHash(name) && (commit.startsWith(name, Qt::CaseInsensitive) ||
                                                  name.startsWith(commit, Qt::CaseInsensitive))))
        return shortCommit;
    return name + QStringLiteral(" (") + shortCommit + QLatin1Char(')');
}

bool sameCommit(const QString& a, const QString& b)
{
    if (!isCommitHash(a) || !isCommitHash(b))
        return false;
    const QString x = a.toLower();
    const QString y = b.toLower();
    // The shorter lowercased hash must prefix the longer, so "85FD35C" matches "85fd35c9a1".
    return x.size() <= y.size() ? y.startsWith(x) : x.startsWith(y);
}

} // namespace CommitHash

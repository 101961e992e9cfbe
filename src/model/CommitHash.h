#pragma once

#include <QString>

// What a commit field holds. A run records the commit it resolved its ref to, or nothing when
// the ref could not be resolved; records written before runs resolved their ref may hold the
// ref's own name there ("master"). Readers take only 7 to 40 hexadecimal digits as a commit and
// anything else as a ref name, which pins nothing.
namespace CommitHash {

bool isCommitHash(const QString& text);

// How a deployed target is named to a person: the ref with the commit it built beside it
// ("v1.0.4 (85fd35c)"), the short commit alone when the ref was that commit, or the ref alone
// when no commit is known.
QString refText(const QString& ref, const QString& commit);

// Whether two commit fields name the same commit: both are commits and the shorter is the start
// of the longer, ignoring case. Ref names never match, not even equal ones.
bool sameCommit(const QString& a, const QString& b);

} // namespace CommitHash

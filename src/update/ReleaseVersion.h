#pragma once

#include <QList>
#include <QString>

// How release versions are ordered.
namespace ReleaseVersion {

// The numbers of a version text: "v", "V" and spaces trimmed from both ends, split at ".",
// empty pieces and pieces that are not integers dropped ("1.2.0-beta" gives 1, 2).
QList<qint64> numbers(const QString& version);

// Whether `candidate` is newer than `base`, position by position, a missing position counting
// as 0: "v1.10" is newer than "1.9.9"; "1.0" is not newer than "1.0.0".
bool isNewer(const QString& candidate, const QString& base);

} // namespace ReleaseVersion

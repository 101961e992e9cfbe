/*
 * Combines all ten listed fields with qHashMulti from `seed`, so an AppUpdateInfo can key a QHash
 * or QSet.
 */
#include "update/AppUpdateInfo.h"

#include <QHashFunctions>

size_t qHash(const AppUpdateInfo& info, size_t seed)
{
    return qHashMulti(seed, info.version, info.buildNumber, info.releaseTitle, info.releaseDate, info.releaseNotes,
                      info.downloadUrl, info.fileSizeString, info.isMandatory, info.sha256, info.artifactKind);
}

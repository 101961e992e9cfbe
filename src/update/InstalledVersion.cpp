#include "update/InstalledVersion.h"

#include "store/Preferences.h"

#include <QCoreApplication>

InstalledVersion InstalledVersion::read(const Preferences& preferences, const QString& applicationVersion)
{
    InstalledVersion installed;
    if (const std::optional<QString> recorded = preferences.installedVersion(); recorded && !recorded->isEmpty()) {
        installed.version = *recorded;
        const int build = preferences.installedBuild().value_or(QString()).toInt();
        installed.build = build == 0 ? 100 : build;
        return installed;
    }
    if (!applicationVersion.isEmpty())
        installed.version = applicationVersion;
    return installed;
}

InstalledVersion InstalledVersion::current()
{
    return read(Preferences(), QCoreApplication::applicationVersion());
}

QString InstalledVersion::badgeText() const
{
    return QStringLiteral("v") + version + QStringLiteral(" (Build ") + QString::number(build) + QLatin1Char(')');
}

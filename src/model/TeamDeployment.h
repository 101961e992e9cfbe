#pragma once

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

class QJsonObject;

// What one environment runs for the whole team, read from a deployment job's recent Jenkins
// builds: each build's ENVIRONMENT and GIT_REF parameters, the cause that started it and the Git
// plugin's record of the commit it checked out. Builds are matched to environments by their
// ENVIRONMENT value only; a build without one is counted, never placed.
struct TeamDeployment
{
    static inline const QString environmentParameter = QStringLiteral("ENVIRONMENT");
    static inline const QString refParameter = QStringLiteral("GIT_REF");

    // One build as a job's recent builds list it (NativeJenkinsService::getRecentBuilds).
    struct Build
    {
        // One hudson.plugins.git.util.BuildData action: a build that checks out several
        // repositories (shared libraries) has one per repository.
        struct GitData
        {
            QString sha1; // lastBuiltRevision.SHA1
            QStringList remoteUrls;

            bool operator==(const GitData&) const = default;
        };

        qint64 number = 0;
        std::optional<QString> result; // nothing while it runs
        bool building = false;
        QDateTime startedAt; // UTC; invalid when Jenkins gave no time
        qint64 durationMs = 0;
        // Its ParametersAction (booleans as "true" / "false"); nothing when it had none.
        std::optional<QMap<QString, QString>> parameters;
        QString userId;    // of the user cause, when a user started it
        QString userName;  // of the user cause
        QString causeText; // the first cause's shortDescription ("Started by remote host …")
        QList<GitData> gitData;

        // A build object of the list; nothing without a build number. Unknown actions and
        // empty {} entries are skipped.
        static std::optional<Build> fromJson(const QJsonObject& object);

        bool operator==(const Build&) const = default;
    };

    // A build as a person reads it.
    struct Run
    {
        static inline const QString running = QStringLiteral("RUNNING");

        qint64 buildNumber = 0;
        QString state;     // Jenkins' result ("SUCCESS", "FAILURE", "ABORTED", …), or `running`
        QString ref;       // GIT_REF; empty when the build had none
        QString commit;    // the full 40-digit commit; empty when not known
        QString startedBy; // the user's name, else the cause's own words
        QDateTime startedAt;

        bool operator==(const Run&) const = default;
    };

    // A job's recent builds read as deployments.
    struct Job
    {
        // False when none of the builds names an ENVIRONMENT: where the job deploys is not known.
        bool hasEnvironment = false;
        int buildsWithoutEnvironment = 0;   // builds that do not say where they deployed
        QList<TeamDeployment> environments; // by name

        bool operator==(const Job&) const = default;
    };

    QString environment;         // as the newest build to it spells it
    std::optional<Run> deployed; // the newest successful build
    // The newest build after `deployed` (or at all, without one) that did not succeed: failed,
    // unstable, aborted, not built, or still running.
    std::optional<Run> newerAttempt;

    // `builds` in any order. `repositorySlug` ("workspace/repository") picks the Git data of the
    // deployed repository when a build checked out several; without a match such a build's commit
    // is taken from GIT_REF only when that is a full commit hash.
    static Job fromBuilds(const QList<Build>& builds, const QString& repositorySlug = {});

    bool operator==(const TeamDeployment&) const = default;
};

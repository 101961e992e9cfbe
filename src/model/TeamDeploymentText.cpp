/*
 * Turns Jenkins' view of an environment and this machine's ledger records into one-line texts.
 * runText and attemptText describe a run using the private helpers buildText, ageOf and
 * whenAndWho. preflightLine picks the target environment's entry out of a read job and says what
 * runs there and any newer attempt. compare classifies a Jenkins run against a ledger record, and
 * agreementText words each class using runText and localText. `now` is passed in rather than read,
 * so ages depend only on the arguments.
 */
#include "model/TeamDeploymentText.h"

#include "model/CommitHash.h"
#include "model/EnvironmentMatrix.h"

#include <QStringList>

namespace TeamDeploymentText {

namespace {

QString buildText(qint64 number)
{
    return QStringLiteral("build #") + QString::number(number);
}

// An invalid start time gives an empty age, so whenAndWho then begins with the starter alone. A
// valid one reaches ageText as UTC ISO text with milliseconds.
QString ageOf(const QDateTime& startedAt, const QDateTime& now)
{
    if (!startedAt.isValid())
        return {};
    return EnvironmentMatrix::ageText(startedAt.toUTC().toString(Qt::ISODateWithMs), now);
}

// "2 h ago by Marek Novak", or the cause's own words when no user started it.
QString whenAndWho(const TeamDeployment::Run& run, const QDateTime& now)
{
    const QString age = ageOf(run.startedAt, now);
    QString text = age;
    // A cause's own words go in parentheses rather than after "by": age "2 h ago" with starter
    // "Started by timer" gives "2 h ago (Started by timer)", while a user's name gives "2 h ago by
    // <name>". An empty starter adds nothing, and the joining space is added only after an age.
    if (run.startedBy.startsWith(QLatin1String("Started by"))) {
        text +=
            (text.isEmpty() ? QString() : QStringLiteral(" ")) + QLatin1Char('(') + run.startedBy + QLatin1Char(')');
    } else if (!run.startedBy.isEmpty()) {
        text += (text.isEmpty() ? QString() : QStringLiteral(" ")) + QStringLiteral("by ") + run.startedBy;
    }
    return text;
}

// A ledger record reads as its ref text, then ", deployment #" and its id; an absent commit hash
// reaches refText as an empty string.
QString localText(const DeploymentRecord& record)
{
    return CommitHash::refText(record.gitRef, record.commitHash.value_or(QString())) +
           QStringLiteral(", deployment #") + QString::number(record.id);
}

} // namespace

QString runText(const TeamDeployment::Run& run, const QDateTime& now)
{
    QStringList parts;
    // The ref text is left out when refText gives nothing; the build number is always the last
    // part.
    const QString target = CommitHash::refText(run.ref, run.commit);
    if (!target.isEmpty())
        parts << target;
    if (const QString when = whenAndWho(run, now); !when.isEmpty())
        parts << QStringLiteral("deployed ") + when;
    parts << buildText(run.buildNumber);
    return parts.join(QStringLiteral(", "));
}

QString attemptText(const TeamDeployment::Run& run, const QDateTime& now)
{
    // The state is Jenkins' result or RUNNING, so build 41 that failed starts "build #41 FAILURE",
    // then ", " and the age and starter when either is known.
    QString text = buildText(run.buildNumber) + QLatin1Char(' ') + run.state;
    if (const QString when = whenAndWho(run, now); !when.isEmpty())
        text += QStringLiteral(", ") + when;
    return text;
}

QString preflightLine(const QString& environment, const QString& jobPath, const std::optional<TeamDeployment::Job>& job,
                      const QString& failure, const QDateTime& now)
{
    // Upper-cased once so every line shows the same spelling; the match below ignores case because
    // entries keep the spelling of their newest build.
    const QString env = environment.toUpper();
    // A failed read and a job whose builds never name an environment are told apart: the first
    // quotes the read's error, the second counts the builds ("1 build", "3 builds").
    if (!job)
        return QStringLiteral("[Velm] Could not read what ") + env + QStringLiteral(" runs now (") + failure +
               QLatin1Char(')');
    if (!job->hasEnvironment)
        return QStringLiteral("[Velm] Could not tell what ") + env + QStringLiteral(" runs now: no recent build of ") +
               jobPath + QStringLiteral(" names an ENVIRONMENT (") + QString::number(job->buildsWithoutEnvironment) +
               (job->buildsWithoutEnvironment == 1 ? QStringLiteral(" build)") : QStringLiteral(" builds)"));
    std::optional<TeamDeployment> here;
    // The loop does not stop at a match, so of two entries that match ignoring case the last one
    // is used.
    for (const TeamDeployment& deployment : job->environments) {
        if (deployment.environment.compare(env, Qt::CaseInsensitive) == 0)
            here = deployment;
    }
    QString line;
    if (here && here->deployed)
        line = QStringLiteral("[Velm] ") + env + QStringLiteral(" currently runs ") + runText(*here->deployed, now);
    else
        line = QStringLiteral("[Velm] Jenkins shows no successful deployment to ") + env +
               QStringLiteral(" in the recent builds of ") + jobPath;
    // A newer attempt is added in either branch, so an environment with only failed builds reads
    // "no successful deployment …; newer attempt: build #43 FAILURE, …".
    if (here && here->newerAttempt)
        line += QStringLiteral("; newer attempt: ") + attemptText(*here->newerAttempt, now);
    return line;
}

// Presence is checked before anything is compared: neither, then Jenkins only, then ledger only;
// only when both exist do build or commit decide.
Agreement compare(const QString& jobPath, const std::optional<TeamDeployment::Run>& team,
                  const std::optional<DeploymentRecord>& local)
{
    if (!team && !local)
        return Agreement::Neither;
    if (!local)
        return Agreement::TeamOnly;
    if (!team)
        return Agreement::LocalOnly;
    // The same build needs a recorded build number equal to Jenkins' and equal job paths.
    // Otherwise sameCommit decides, with an absent ledger commit passed as empty.
    const bool sameBuild = local->jenkinsBuildNumber && *local->jenkinsBuildNumber == team->buildNumber &&
                           local->jenkinsJobPath == jobPath;
    if (sameBuild || CommitHash::sameCommit(team->commit, local->commitHash.value_or(QString())))
        return Agreement::Agree;
    return Agreement::Disagree;
}

QString agreementText(const QString& environment, const QString& jobPath,
                      const std::optional<TeamDeployment::Run>& team, const std::optional<DeploymentRecord>& local,
                      const QDateTime& now)
{
    // Each case but Neither dereferences team, local or both, which compare returned it only when
    // present; Neither falls through to the empty text.
    switch (compare(jobPath, team, local)) {
    case Agreement::Agree:
        return environment + QStringLiteral(" runs your deployment #") + QString::number(local->id) +
               QStringLiteral(": ") + CommitHash::refText(team->ref, team->commit) + QStringLiteral(", ") +
               buildText(team->buildNumber);
    case Agreement::Disagree:
        return environment + QStringLiteral(" runs ") + runText(*team, now) + QStringLiteral("; your last: ") +
               localText(*local);
    case Agreement::TeamOnly:
        return environment + QStringLiteral(" runs ") + runText(*team, now) +
               QStringLiteral("; not deployed from this machine");
    case Agreement::LocalOnly:
        return QStringLiteral("Jenkins shows no successful deployment to ") + environment +
               QStringLiteral(" in its recent builds; your last: ") + localText(*local);
    case Agreement::Neither: break;
    }
    return {};
}

} // namespace TeamDeploymentText

/*
 * Turns Jenkins build JSON into per-environment deployment state for one job. Build::fromJson
 * takes the number, result, timing, parameters, causes and Git revisions from one build, capping
 * every text. fromBuilds walks builds newest first and groups them by the environment parameter,
 * ignoring case. For each environment it keeps the newest successful run, plus the newest
 * non-successful run newer than it. A commit comes from Git data matched to the repository slug,
 * else from a ref that is already a full hash.
 */
#include "model/TeamDeployment.h"

#include "model/CommitHash.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

#include <algorithm>

namespace {

// A Jenkins reply may be tens of megabytes; what it says of a build goes into table cells,
// tooltips and console lines, so each text is kept to what a person reads.
constexpr qsizetype maxTextLength = 200;
// These cap each remote URL's length and the number of URLs kept per revision.
constexpr qsizetype maxUrlLength = 2048;
constexpr qsizetype maxRemoteUrls = 16;

// A non-string gives an empty string; longer text is cut to maxLength characters.
QString text(const QJsonValue& value, qsizetype maxLength = maxTextLength)
{
    return value.toString().left(maxLength);
}

QString valueText(const QJsonValue& value)
{
    if (value.isString())
        return text(value);
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // Seventeen significant digits keep any double exact; a whole number such as 3 still prints as
    // "3".
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', 17);
    return {}; // null, or a password value Jenkins does not show
}

bool isFullCommit(const QString& text)
{
    // A 7-character abbreviation fails the length test even if isCommitHash accepts it.
    return text.size() == 40 && CommitHash::isCommitHash(text);
}

// "https://bitbucket.org/ws/repo.git", "git@bitbucket.org:ws/repo.git" and "…/ws/repo/" all name
// the repository "ws/repo".
bool namesRepository(const QString& url, const QString& slug)
{
    QString path = url.trimmed().toLower();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    if (path.endsWith(QLatin1String(".git")))
        path.chop(4);
    const QString wanted = slug.trimmed().toLower();
    return !wanted.isEmpty() && (path.endsWith(QLatin1Char('/') + wanted) || path.endsWith(QLatin1Char(':') + wanted));
}

QString commitOf(const TeamDeployment::Build& build, const QString& ref, const QString& repositorySlug)
{
    const TeamDeployment::Build::GitData* chosen = nullptr;
    // A single Git entry is taken without checking its URL. With several, the first whose remote
    // URL names the slug is taken; if none matches, chosen stays null.
    if (build.gitData.size() == 1) {
        chosen = &build.gitData.first();
    } else {
        for (const TeamDeployment::Build::GitData& data : build.gitData) {
            if (std::any_of(data.remoteUrls.cbegin(), data.remoteUrls.cend(),
                            [&](const QString& url) { return namesRepository(url, repositorySlug); })) {
                chosen = &data;
                break;
            }
        }
    }
    // Jenkins's SHA1 is used only when it is a full hash, lower-cased. Otherwise the ref is used
    // if it is one; failing both, the result is empty.
    if (chosen && isFullCommit(chosen->sha1))
        return chosen->sha1.toLower();
    return isFullCommit(ref) ? ref.toLower() : QString();
}

} // namespace

std::optional<TeamDeployment::Build> TeamDeployment::Build::fromJson(const QJsonObject& object)
{
    const QJsonValue number = object.value(QStringLiteral("number"));
    // A build without a numeric number is rejected; every other field is optional and keeps its
    // default.
    if (!number.isDouble())
        return std::nullopt;
    Build build;
    build.number = qint64(number.toDouble());
    if (const QJsonValue result = object.value(QStringLiteral("result")); result.isString())
        build.result = text(result);
    build.building = object.value(QStringLiteral("building")).toBool();
    if (const QJsonValue timestamp = object.value(QStringLiteral("timestamp")); timestamp.isDouble())
        build.startedAt = QDateTime::fromMSecsSinceEpoch(qint64(timestamp.toDouble()), Qt::UTC);
    // A missing duration reads as 0, and a missing timestamp leaves startedAt invalid.
    build.durationMs = qint64(object.value(QStringLiteral("duration")).toDouble());
    bool causeSeen = false;
    for (const QJsonValue& actionValue : object.value(QStringLiteral("actions")).toArray()) {
        const QJsonObject action = actionValue.toObject();
        if (const QJsonValue parameters = action.value(QStringLiteral("parameters")); parameters.isArray()) {
            // Parameters from several actions merge into one map, with a later value replacing an
            // earlier one of the same name; nameless parameters are dropped.
            QMap<QString, QString> values = build.parameters.value_or(QMap<QString, QString>());
            for (const QJsonValue& parameterValue : parameters.toArray()) {
                const QJsonObject parameter = parameterValue.toObject();
                const QString name = text(parameter.value(QStringLiteral("name")));
                if (!name.isEmpty())
                    values.insert(name, valueText(parameter.value(QStringLiteral("value"))));
            }
            build.parameters = values;
        }
        for (const QJsonValue& causeValue : action.value(QStringLiteral("causes")).toArray()) {
            const QJsonObject cause = causeValue.toObject();
            // causeText is the first cause's shortDescription across all actions, even when that
            // text is empty.
            if (!causeSeen) {
                causeSeen = true;
                build.causeText = text(cause.value(QStringLiteral("shortDescription")));
            }
            // The first user cause names who started it, also behind an upstream or timer cause.
            const QString userId = text(cause.value(QStringLiteral("userId")));
            const QString userName = text(cause.value(QStringLiteral("userName")));
            // userId and userName are taken together from the first cause that has either, so they
            // never mix two causes.
            if (build.userId.isEmpty() && build.userName.isEmpty() && (!userId.isEmpty() || !userName.isEmpty())) {
                build.userId = userId;
                build.userName = userName;
            }
        }
        const QJsonValue revision = action.value(QStringLiteral("lastBuiltRevision"));
        if (revision.isObject()) {
            Build::GitData data;
            data.sha1 = text(revision.toObject().value(QStringLiteral("SHA1")), 64);
            for (const QJsonValue& url : action.value(QStringLiteral("remoteUrls")).toArray()) {
                // Non-string URLs, and any after the sixteenth, are ignored.
                if (url.isString() && data.remoteUrls.size() < maxRemoteUrls)
                    data.remoteUrls.append(text(url, maxUrlLength));
            }
            // Each action with lastBuiltRevision adds one entry, so a build that checks out
            // several repositories carries several.
            build.gitData.append(data);
        }
    }
    return build;
}

TeamDeployment::Job TeamDeployment::fromBuilds(const QList<Build>& builds, const QString& repositorySlug)
{
    QList<const Build*> newestFirst;
    for (const Build& build : builds)
        newestFirst.append(&build);
    // Sorting pointers avoids copying builds; a stable sort keeps input order among equal numbers.
    std::stable_sort(newestFirst.begin(), newestFirst.end(),
                     [](const Build* a, const Build* b) { return a->number > b->number; });

    Job job;
    QHash<QString, qsizetype> byKey; // environment, case folded -> index in job.environments
    for (const Build* build : std::as_const(newestFirst)) {
        const QString environment =
            build->parameters ? build->parameters->value(environmentParameter).trimmed() : QString();
        // Builds whose environment parameter is missing or blank are only counted.
        if (environment.isEmpty()) {
            ++job.buildsWithoutEnvironment;
            continue;
        }
        job.hasEnvironment = true;
        // Case folding merges "UAT" and "uat"; the entry keeps the spelling from the newest build
        // with that environment.
        const QString key = environment.toCaseFolded();
        if (!byKey.contains(key)) {
            byKey.insert(key, job.environments.size());
            job.environments.append(TeamDeployment{environment, std::nullopt, std::nullopt});
        }
        TeamDeployment& target = job.environments[byKey.value(key)];
        // After a success is found, every older build for that environment is skipped, so
        // newerAttempt is always newer than deployed.
        if (target.deployed)
            continue; // older than what runs there now

        Run run;
        run.buildNumber = build->number;
        run.ref = build->parameters->value(refParameter).trimmed();
        run.commit = commitOf(*build, run.ref, repositorySlug);
        run.startedBy = !build->userName.isEmpty()    ? build->userName
                        : !build->causeText.isEmpty() ? build->causeText
                                                      : build->userId;
        run.startedAt = build->startedAt;
        if (build->building) {
            run.state = Run::running;
        } else if (build->result) {
            run.state = *build->result;
        } else {
            // Such a build neither claims newerAttempt nor hides an older one.
            continue; // neither running nor finished: nothing to tell
        }
        // Example: for uat, #9 FAILURE, #8 ABORTED, #7 SUCCESS and #6 SUCCESS give newerAttempt #9
        // and deployed #7; #8 and #6 are dropped.
        if (run.state == QLatin1String("SUCCESS"))
            target.deployed = run;
        else if (!target.newerAttempt)
            target.newerAttempt = run;
    }
    // The final order is by environment name, ignoring case; byKey's indexes no longer apply after
    // this and are not read again.
    std::sort(job.environments.begin(), job.environments.end(), [](const TeamDeployment& a, const TeamDeployment& b) {
        return a.environment.compare(b.environment, Qt::CaseInsensitive) < 0;
    });
    return job;
}

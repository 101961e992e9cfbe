/*
 * Emulates the Jenkins REST API inside SandboxServer, using the shared jobs and queue maps and the
 * nowMs clock. jenkins() first routes through jenkinsRoute, which checks credentials and the crumb
 * and then dispatches to the listing, job, trigger, queue-item or build handlers. It then prunes
 * JSON answers with the `tree=` selection. Builds have no background process: whether a build is
 * running, its colour and how much console text it has are all derived from its start time and
 * duration whenever it is read. A triggered queue item turns into a build in one of three ways: a
 * quiet-period timer, a queue delay checked when the item is looked at, or a number of polls of
 * its queue item.
 */
#include "SandboxServer.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

namespace {

// Content type for every error page built by htmlError.
const QByteArray kHtml = QByteArrayLiteral("text/html;charset=utf-8");

// Wraps an HTML-escaped message in a minimal page that uses the status as its title.
SandboxReply htmlError(int status, const QString& message)
{
    return SandboxReply::text(status,
                              "<html><head><title>Error " + QByteArray::number(status) + "</title></head><body><h2>" +
                                  message.toHtmlEscaped().toUtf8() + "</h2></body></html>",
                              kHtml);
}

// Maps a build result to Jenkins' ball colour. An empty result (a running build) or an unknown
// result gives "notbuilt".
QString colorForResult(const QString& result)
{
    if (result == QLatin1String("SUCCESS"))
        return QStringLiteral("blue");
    if (result == QLatin1String("UNSTABLE"))
        return QStringLiteral("yellow");
    if (result == QLatin1String("FAILURE"))
        return QStringLiteral("red");
    if (result == QLatin1String("ABORTED"))
        return QStringLiteral("aborted");
    return QStringLiteral("notbuilt");
}

// The build class follows the job class: any class containing "WorkflowJob" gives pipeline runs,
// and anything else gives freestyle builds.
QString buildClass(const SbJob& job)
{
    return job.cls.contains(QLatin1String("WorkflowJob"))
               ? QStringLiteral("org.jenkinsci.plugins.workflow.job.WorkflowRun")
               : QStringLiteral("hudson.model.FreeStyleBuild");
}

// One level of a `tree=` selection: the members it names, each with its own selection, and the
// index range ("{m,n}") it takes from an array.
struct TreeSelection
{
    // An empty map means an object selected at this level keeps only its "_class".
    QMap<QString, TreeSelection> members;
    // Both bounds are applied only when the selected value is an array.
    qsizetype from = 0;
    qsizetype to = -1; // exclusive; -1: to the end
};

// A recursive-descent parser over a cursor i that is shared with the caller and left just past
// what was consumed. It stops at the end of the text, or at any character other than ',' after a
// member. A nested call returns at ']', and its caller checks for that bracket. For example,
// "jobs[name]{0,2}" gives jobs → {name}, with from 0 and to 2.
std::optional<QMap<QString, TreeSelection>> parseTree(const QString& text, qsizetype& i)
{
    QMap<QString, TreeSelection> members;
    while (i < text.size()) {
        QString name;
        // A name runs up to the next structural character and may be empty.
        while (i < text.size() && !QStringLiteral(",[]{}").contains(text.at(i)))
            name += text.at(i++);
        TreeSelection selection;
        if (i < text.size() && text.at(i) == QLatin1Char('[')) {
            ++i;
            const auto inner = parseTree(text, i);
            // An inner selection must be closed by ']', or the whole expression fails.
            if (!inner || i >= text.size() || text.at(i) != QLatin1Char(']'))
                return std::nullopt;
            ++i;
            selection.members = *inner;
        }
        if (i < text.size() && text.at(i) == QLatin1Char('{')) {
            // Only the first '}' after '{' closes the range. Non-numeric bounds read as 0.
            const qsizetype close = text.indexOf(QLatin1Char('}'), i);
            if (close < 0)
                return std::nullopt;
            const QString range = text.mid(i + 1, close - i - 1);
            const QString first = range.section(QLatin1Char(','), 0, 0);
            selection.from = first.toLongLong();
            // "{3}" takes element 3 alone (to 4). "{3,}" leaves to at -1, meaning to the end.
            // "{3,5}" takes elements 3 and 4.
            if (!range.contains(QLatin1Char(',')))
                selection.to = selection.from + 1;
            else if (!range.section(QLatin1Char(','), 1).isEmpty())
                selection.to = range.section(QLatin1Char(','), 1).toLongLong();
            i = close + 1;
        }
        // A repeated name replaces the earlier selection for it.
        members.insert(name.trimmed(), selection);
        if (i < text.size() && text.at(i) == QLatin1Char(',')) {
            ++i;
            continue;
        }
        break;
    }
    return members;
}

// Jenkins' pruning: named members only (objects keep "_class"; an object named without a
// selection of its own keeps nothing else), arrays cut to their range.
QJsonValue applyTree(const QJsonValue& value, const TreeSelection& selection)
{
    // The range applies to this array only. Its elements get the same members with the whole
    // range, so nested arrays are not cut by the parent's range. For example, builds{0,2} over
    // five builds keeps the first two.
    if (value.isArray()) {
        const QJsonArray all = value.toArray();
        const qsizetype end = selection.to < 0 ? all.size() : std::min<qsizetype>(selection.to, all.size());
        TreeSelection element = selection;
        element.from = 0;
        element.to = -1;
        QJsonArray out;
        for (qsizetype i = selection.from; i < end; ++i)
            out.append(applyTree(all.at(i), element));
        return out;
    }
    // Scalars and nulls pass through unchanged.
    if (!value.isObject())
        return value;
    const QJsonObject object = value.toObject();
    QJsonObject out;
    if (object.contains(QStringLiteral("_class")))
        out.insert(QStringLiteral("_class"), object.value(QStringLiteral("_class")));
    for (auto it = selection.members.cbegin(); it != selection.members.cend(); ++it) {
        if (object.contains(it.key()))
            out.insert(it.key(), applyTree(object.value(it.key()), it.value()));
    }
    return out;
}

// The crumb is derived from the user name alone, so issuing and checking agree without storing any
// crumb.
QString crumbFor(const QString& user)
{
    return QString::fromLatin1(
        QCryptographicHash::hash((user + QStringLiteral("|velm-sandbox-salt")).toUtf8(), QCryptographicHash::Sha256)
            .toHex());
}

} // namespace

// A build counts as running until its start time plus its duration, unless it was aborted.
bool SandboxServer::buildRunning(const SbBuild& build) const
{
    return !build.aborted && nowMs() < build.startedMs + build.durationMs;
}

// The result is empty while the build runs. JSON answers turn that into null.
QString SandboxServer::buildResultText(const SbBuild& build) const
{
    if (build.aborted)
        return QStringLiteral("ABORTED");
    return buildRunning(build) ? QString() : build.result;
}

// Without a user id, the cause is a remote host. Otherwise it is the user, shown by name when one
// is set.
QString SbCause::shortDescription() const
{
    return userId.isEmpty() ? QStringLiteral("Started by remote host ") + remoteAddress
                            : QStringLiteral("Started by user ") + (userName.isEmpty() ? userId : userName);
}

// The actions come in this order: an empty object, the parameters (when the build has any), the
// cause, and git BuildData (when a revision was recorded).
QJsonArray SandboxServer::buildActions(const SbJob& job, const SbBuild& build) const
{
    // Jenkins lists actions without exported data as empty objects.
    QJsonArray actions{QJsonObject()};
    if (!build.params.isEmpty()) {
        QJsonArray parameters;
        for (auto it = build.params.cbegin(); it != build.params.cend(); ++it) {
            // A value is typed as Boolean only when the job defines a parameter of that name whose
            // type starts with "Boolean". Its value is then true only for the exact string "true".
            const bool flag = std::any_of(job.parameters.cbegin(), job.parameters.cend(), [&](const SbParameter& p) {
                return p.name == it.key() && p.type.startsWith(QLatin1String("Boolean"));
            });
            parameters.append(
                QJsonObject{{QStringLiteral("_class"), flag ? QStringLiteral("hudson.model.BooleanParameterValue")
                                                            : QStringLiteral("hudson.model.StringParameterValue")},
                            {QStringLiteral("name"), it.key()},
                            {QStringLiteral("value"),
                             flag ? QJsonValue(it.value() == QLatin1String("true")) : QJsonValue(it.value())}});
        }
        actions.append(QJsonObject{{QStringLiteral("_class"), QStringLiteral("hudson.model.ParametersAction")},
                                   {QStringLiteral("parameters"), parameters}});
    }
    QJsonObject cause{{QStringLiteral("shortDescription"), build.cause.shortDescription()}};
    if (build.cause.userId.isEmpty()) {
        cause.insert(QStringLiteral("_class"), QStringLiteral("hudson.model.Cause$RemoteCause"));
        cause.insert(QStringLiteral("addr"), build.cause.remoteAddress);
        cause.insert(QStringLiteral("note"), QJsonValue::Null);
    } else {
        cause.insert(QStringLiteral("_class"), QStringLiteral("hudson.model.Cause$UserIdCause"));
        cause.insert(QStringLiteral("userId"), build.cause.userId);
        cause.insert(QStringLiteral("userName"),
                     build.cause.userName.isEmpty() ? build.cause.userId : build.cause.userName);
    }
    actions.append(QJsonObject{{QStringLiteral("_class"), QStringLiteral("hudson.model.CauseAction")},
                               {QStringLiteral("causes"), QJsonArray{cause}}});
    if (!build.revision.isEmpty()) {
        const QJsonObject revision{
            {QStringLiteral("SHA1"), build.revision},
            {QStringLiteral("branch"),
             QJsonArray{QJsonObject{{QStringLiteral("SHA1"), build.revision},
                                    {QStringLiteral("name"), QStringLiteral("refs/remotes/origin/main")}}}}};
        actions.append(QJsonObject{{QStringLiteral("_class"), QStringLiteral("hudson.plugins.git.util.BuildData")},
                                   {QStringLiteral("lastBuiltRevision"), revision},
                                   {QStringLiteral("remoteUrls"), QJsonArray{build.remoteUrl}},
                                   {QStringLiteral("scmName"), QString()}});
    }
    return actions;
}

// Resolves the build's GIT_REF parameter against the repository named after the job. Tags are
// tried first, then branches, then commit hashes starting with the ref (only for refs of at least
// seven characters). The first match wins because of the commit < 0 guards.
void SandboxServer::recordCheckout(const SbJob& job, SbBuild& build)
{
    const SbRepo* repo = findRepo(job.name);
    const QString ref = build.params.value(QStringLiteral("GIT_REF"));
    if (!repo || ref.isEmpty())
        return;
    int commit = -1;
    for (const SbTag& tag : repo->tags) {
        if (commit < 0 && tag.name == ref)
            commit = tag.commit;
    }
    for (const auto& branch : repo->branches) {
        if (commit < 0 && branch.first == ref)
            commit = branch.second;
    }
    for (qsizetype i = 0; commit < 0 && ref.size() >= 7 && i < repo->commits.size(); ++i) {
        if (repo->commits.at(i).hash.startsWith(ref))
            commit = int(i);
    }
    // A tag or branch may point at an index outside the commit list. In that case no revision is
    // recorded.
    if (commit < 0 || commit >= repo->commits.size())
        return;
    build.revision = repo->commits.at(commit).hash;
    build.remoteUrl = QStringLiteral("https://bitbucket.org/%1/%2.git").arg(ServiceSandbox::workspace(), job.name);
}

// For example, "team/my app" gives origin + "/jenkins/job/team/job/my%20app/". An empty path gives
// just "/jenkins/".
QString SandboxServer::jobUrl(const QString& path) const
{
    QString url = m_origin + QStringLiteral("/jenkins/");
    for (const QString& piece : path.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        url += QStringLiteral("job/") + QString::fromLatin1(QUrl::toPercentEncoding(piece)) + QLatin1Char('/');
    return url;
}

// Builds are scanned from the newest. Running builds are skipped, and the first finished one sets
// the base colour. For example, a running build over a FAILURE gives "red_anime".
QString SandboxServer::jobColor(const SbJob& job) const
{
    if (job.disabled)
        return QStringLiteral("disabled");
    QString base;
    bool running = false;
    for (auto it = job.builds.crbegin(); it != job.builds.crend(); ++it) {
        if (buildRunning(*it)) {
            running = true;
            continue;
        }
        base = colorForResult(buildResultText(*it));
        break;
    }
    // With no finished build, the configured fixedColor is used, or "notbuilt".
    if (base.isEmpty())
        base = job.fixedColor.isEmpty() ? QStringLiteral("notbuilt") : job.fixedColor;
    if (running && !base.endsWith(QLatin1String("_anime")))
        base += QStringLiteral("_anime");
    return base;
}

// The entry for a job inside a folder or root listing.
QJsonObject SandboxServer::jobEntry(const SbJob& job) const
{
    QJsonObject entry{{QStringLiteral("_class"), job.cls},
                      {QStringLiteral("name"), job.name},
                      {QStringLiteral("url"), jobUrl(job.path)}};
    if (job.folder)
        return entry; // folders carry no colour and no builds
    entry.insert(QStringLiteral("color"), jobColor(job));
    QJsonValue lastSuccess = QJsonValue::Null;
    QJsonValue lastFailure = QJsonValue::Null;
    // Scanning newest first means each of the two fields holds the most recent matching build.
    for (auto it = job.builds.crbegin(); it != job.builds.crend(); ++it) {
        const QString result = buildResultText(*it);
        if (lastSuccess.isNull() && result == QLatin1String("SUCCESS"))
            lastSuccess = QJsonObject{{QStringLiteral("_class"), buildClass(job)},
                                      {QStringLiteral("number"), it->number},
                                      {QStringLiteral("duration"), it->durationMs}};
        if (lastFailure.isNull() && result == QLatin1String("FAILURE"))
            lastFailure =
                QJsonObject{{QStringLiteral("_class"), buildClass(job)}, {QStringLiteral("number"), it->number}};
    }
    entry.insert(QStringLiteral("lastSuccessfulBuild"), lastSuccess);
    entry.insert(QStringLiteral("lastFailedBuild"), lastFailure);
    return entry;
}

// A child name missing from jobs gives an entry built from a default SbJob. The root gets the
// Hudson class and an executor count.
SandboxReply SandboxServer::jenkinsListing(const SbJob& folder, bool root, const QUrlQuery&)
{
    QJsonArray list;
    for (const QString& child : folder.children)
        list.append(jobEntry(jobs.value(child)));
    QJsonObject object{{QStringLiteral("_class"), root ? QStringLiteral("hudson.model.Hudson") : folder.cls},
                       {QStringLiteral("jobs"), list}};
    if (root)
        object.insert(QStringLiteral("numExecutors"), 2);
    return SandboxReply::json(200, object);
}

SandboxReply SandboxServer::jenkinsJob(const SbJob& job, const QUrlQuery& query)
{
    // First, so a build its item starts now is already in the lists below.
    const SbQueueItem* waiting = waitingItem(job.path);
    // Any occurrence of "queueId" in the raw query counts, whether inside tree= or elsewhere.
    const bool withQueueIds = query.query().contains(QLatin1String("queueId"));
    // Listed builds are summaries ({number, url}) unless `tree` reaches into them; then they carry
    // what a build exports, and the tree keeps what it names.
    const bool detailedBuilds = query.queryItemValue(QStringLiteral("tree"), QUrl::FullyDecoded)
                                    .contains(QRegularExpression(QStringLiteral("(^|[,\\[])builds\\[")));
    QJsonArray builds;
    int count = 0;
    // Builds are listed newest first, at most 100 of them.
    for (auto it = job.builds.crbegin(); it != job.builds.crend() && count < 100; ++it, ++count) {
        QJsonObject build{
            {QStringLiteral("_class"), buildClass(job)},
            {QStringLiteral("number"), it->number},
            {QStringLiteral("url"), QString(jobUrl(job.path) + QString::number(it->number) + QLatin1Char('/'))}};
        if (withQueueIds || detailedBuilds)
            build.insert(QStringLiteral("queueId"), it->queueId);
        if (detailedBuilds) {
            const QString result = buildResultText(*it);
            build.insert(QStringLiteral("building"), buildRunning(*it));
            build.insert(QStringLiteral("result"),
                         result.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(result));
            build.insert(QStringLiteral("timestamp"), epochMs(it->startedMs));
            build.insert(QStringLiteral("duration"), buildRunning(*it) ? 0 : it->durationMs);
            build.insert(QStringLiteral("actions"), buildActions(job, *it));
        }
        builds.append(build);
    }
    QJsonArray definitions;
    for (const SbParameter& parameter : job.parameters) {
        const QString valueClass = parameter.type.startsWith(QLatin1String("Boolean"))
                                       ? QStringLiteral("hudson.model.BooleanParameterValue")
                                       : QStringLiteral("hudson.model.StringParameterValue");
        QJsonObject definition{
            {QStringLiteral("_class"), QString(QStringLiteral("hudson.model.") + parameter.type)},
            {QStringLiteral("name"), parameter.name},
            {QStringLiteral("type"), parameter.type},
            {QStringLiteral("description"),
             parameter.description.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(parameter.description)},
            {QStringLiteral("defaultParameterValue"), QJsonObject{{QStringLiteral("_class"), valueClass},
                                                                  {QStringLiteral("name"), parameter.name},
                                                                  {QStringLiteral("value"), parameter.defaultValue}}}};
        if (!parameter.choices.isEmpty())
            definition.insert(QStringLiteral("choices"), QJsonArray::fromStringList(parameter.choices));
        definitions.append(definition);
    }
    QJsonArray properties{QJsonObject{
        {QStringLiteral("_class"),
         QStringLiteral("org.jenkinsci.plugins.workflow.job.properties.DisableConcurrentBuildsJobProperty")}}};
    if (!definitions.isEmpty())
        properties.append(
            QJsonObject{{QStringLiteral("_class"), QStringLiteral("hudson.model.ParametersDefinitionProperty")},
                        {QStringLiteral("parameterDefinitions"), definitions}});
    // The next number is one past the newest build, the same rule that startBuild uses.
    qint64 next = job.builds.isEmpty() ? 1 : job.builds.last().number + 1;
    QJsonValue lastBuild = QJsonValue::Null;
    if (!job.builds.isEmpty())
        lastBuild =
            QJsonObject{{QStringLiteral("_class"), buildClass(job)},
                        {QStringLiteral("number"), job.builds.last().number},
                        {QStringLiteral("url"),
                         QString(jobUrl(job.path) + QString::number(job.builds.last().number) + QLatin1Char('/'))}};
    QJsonObject object{{QStringLiteral("_class"), job.cls},
                       {QStringLiteral("name"), job.name},
                       {QStringLiteral("fullName"), job.path},
                       {QStringLiteral("displayName"), job.name},
                       {QStringLiteral("description"), QString()},
                       {QStringLiteral("url"), jobUrl(job.path)},
                       {QStringLiteral("buildable"), !job.disabled},
                       {QStringLiteral("disabled"), job.disabled},
                       {QStringLiteral("color"), jobColor(job)},
                       {QStringLiteral("builds"), builds},
                       {QStringLiteral("property"), properties},
                       {QStringLiteral("lastBuild"), lastBuild},
                       {QStringLiteral("inQueue"), waiting != nullptr},
                       {QStringLiteral("queueItem"), waiting ? QJsonValue(queueItemJson(*waiting)) : QJsonValue::Null},
                       {QStringLiteral("nextBuildNumber"), next},
                       {QStringLiteral("concurrentBuild"), false}};
    return SandboxReply::json(200, object);
}

// Creates the build for a queue item. The duration and result use the job's own values when set,
// otherwise the server-wide defaults. Setting item.buildNumber marks the item as having left the
// queue.
void SandboxServer::startBuild(SbQueueItem& item)
{
    SbJob& job = jobs[item.jobPath];
    SbBuild build;
    build.number = job.builds.isEmpty() ? 1 : job.builds.last().number + 1;
    build.queueId = item.id;
    build.startedMs = nowMs();
    build.durationMs = job.buildDurationMs > 0 ? job.buildDurationMs : buildDurationMs;
    build.result = job.buildResult.isEmpty() ? buildResult : job.buildResult;
    build.params = item.params;
    // Started through the API with the user's token: Jenkins records that user as the cause.
    build.cause.userId = item.user;
    build.cause.userName = item.user;
    recordCheckout(job, build);
    job.builds.append(build);
    item.buildNumber = build.number;
}

// The checks run in order: the method, then folders, then disabled jobs, then whether parameters
// are present for this endpoint. A parameterized job must use buildWithParameters, and a plain job
// must use build.
SandboxReply SandboxServer::jenkinsTrigger(SandboxCall& call, SbJob& job, bool withParameters)
{
    if (call.logged.method != "POST") {
        SandboxReply reply = htmlError(405, QStringLiteral("This URL requires POST"));
        reply.addHeader("Allow", "POST");
        return reply;
    }
    if (job.folder)
        return htmlError(404, QStringLiteral("Not Found"));
    if (job.disabled)
        return htmlError(409, job.name + QStringLiteral(" is not buildable"));
    if (!withParameters && !job.parameters.isEmpty())
        return htmlError(400, QStringLiteral("Nothing is submitted"));
    if (withParameters && job.parameters.isEmpty())
        return htmlError(400, job.name + QStringLiteral(" is not parameterized"));

    SbQueueItem item;
    item.jobPath = job.path;
    item.user = call.user;
    item.createdMs = nowMs();
    // Each value from the query or a form body (as Stapler reads request parameters), else the
    // definition's default.
    for (const SbParameter& parameter : job.parameters) {
        // A parameter that is not supplied takes the definition's default, converted to a string.
        item.params.insert(parameter.name, call.hasParam(parameter.name)
                                               ? call.param(parameter.name)
                                               : parameter.defaultValue.toVariant().toString());
    }
    // A trigger identical to an item still waiting is merged into it: /build answers 201 and
    // /buildWithParameters 200 (303 before mid-2024, 201 before 2.308), both naming the existing item.
    const SbQueueItem* existing = waitingItem(job.path);
    // Merging needs an equal full parameter map. Any differing value queues a new item instead.
    if (existing && existing->params == item.params) {
        // mergedTriggerStatus lets tests pick the status that buildWithParameters returns when it
        // merges into an existing item.
        SandboxReply reply = SandboxReply::text(withParameters ? mergedTriggerStatus : 201, QByteArray());
        reply.addHeader("Location", queueLocation(existing->id).toUtf8());
        return reply;
    }
    item.id = nextQueueId++;
    queue.insert(item.id, item);
    scheduleQuietPeriod(item.id);
    SandboxReply reply = SandboxReply::text(201, QByteArray());
    reply.addHeader("Location", queueLocation(item.id).toUtf8());
    return reply;
}

// locationOrigin, when set, replaces the server origin in the Location header only.
QString SandboxServer::queueLocation(qint64 id) const
{
    return (locationOrigin.isEmpty() ? m_origin : locationOrigin) + QStringLiteral("/jenkins/queue/item/%1/").arg(id);
}

// With no quiet period set, no timer is started, so the item starts only through queueDelayMs or
// polling.
void SandboxServer::scheduleQuietPeriod(qint64 queueId)
{
    if (quietPeriodMs <= 0)
        return;
    QTimer::singleShot(quietPeriodMs, this, [this, queueId] {
        const auto it = queue.find(queueId);
        // The timer fires later, so it first checks that the item still exists and is neither
        // cancelled nor already started.
        if (it != queue.end() && !it->cancelled && !it->buildNumber)
            startBuild(*it);
    });
}

void SandboxServer::advanceByTime(SbQueueItem& item)
{
    if (!item.cancelled && !item.buildNumber && queueDelayMs > 0 && nowMs() - item.createdMs >= queueDelayMs)
        startBuild(item);
}

// Each of the job's items is advanced by time before it is tested, so an item past its delay
// starts here and is skipped. The first item still waiting is returned.
SbQueueItem* SandboxServer::waitingItem(const QString& jobPath)
{
    for (SbQueueItem& item : queue) {
        if (item.jobPath != jobPath)
            continue;
        advanceByTime(item);
        if (!item.cancelled && !item.buildNumber)
            return &item;
    }
    return nullptr;
}

QJsonObject SandboxServer::queueItemJson(const SbQueueItem& item) const
{
    const SbJob& job = jobs.value(item.jobPath);
    QString params;
    // Each parameter is written as "\nkey=value", so a non-empty string starts with a newline.
    for (auto it = item.params.cbegin(); it != item.params.cend(); ++it)
        params += QLatin1Char('\n') + it.key() + QLatin1Char('=') + it.value();
    QJsonObject object{{QStringLiteral("id"), item.id},
                       {QStringLiteral("blocked"), false},
                       {QStringLiteral("buildable"), false},
                       {QStringLiteral("stuck"), false},
                       {QStringLiteral("params"), params},
                       {QStringLiteral("inQueueSince"), epochMs(item.createdMs)},
                       {QStringLiteral("url"), QStringLiteral("queue/item/%1/").arg(item.id)},
                       {QStringLiteral("task"), QJsonObject{{QStringLiteral("_class"), job.cls},
                                                            {QStringLiteral("name"), job.name},
                                                            {QStringLiteral("url"), jobUrl(job.path)},
                                                            {QStringLiteral("color"), jobColor(job)}}}};
    // Started or cancelled items are "left" items. Only started ones carry an executable pointing
    // at their build.
    if (item.cancelled || item.buildNumber) {
        object.insert(QStringLiteral("_class"), QStringLiteral("hudson.model.Queue$LeftItem"));
        object.insert(QStringLiteral("why"), QJsonValue::Null);
        object.insert(QStringLiteral("cancelled"), item.cancelled);
        if (item.buildNumber)
            object.insert(
                QStringLiteral("executable"),
                QJsonObject{{QStringLiteral("_class"), buildClass(job)},
                            {QStringLiteral("number"), *item.buildNumber},
                            {QStringLiteral("url"),
                             QString(jobUrl(job.path) + QString::number(*item.buildNumber) + QLatin1Char('/'))}});
        else
            object.insert(QStringLiteral("executable"), QJsonValue::Null);
    } else {
        object.insert(QStringLiteral("_class"), QStringLiteral("hudson.model.Queue$WaitingItem"));
        // With no quiet period, 5000 ms is used for the text shown. For example, an item created
        // 1200 ms ago shows "Expires in 3.8 sec".
        const qint64 quiet = quietPeriodMs > 0 ? quietPeriodMs : 5000;
        const qint64 left = std::max<qint64>(0, item.createdMs + quiet - nowMs());
        object.insert(QStringLiteral("why"),
                      QStringLiteral("In the quiet period. Expires in %1 sec").arg(double(left) / 1000.0, 0, 'f', 1));
        object.insert(QStringLiteral("timestamp"), epochMs(item.createdMs + quiet));
    }
    return object;
}

// Each poll of a waiting item counts toward queuePollsBeforeStart when no queue delay is set. For
// example, with 2, the first two polls show a waiting item and the third starts the build and
// answers with it.
SandboxReply SandboxServer::jenkinsQueueItem(qint64 id)
{
    if (!queue.contains(id))
        return htmlError(404, QStringLiteral("Not Found"));
    SbQueueItem& item = queue[id];
    if (!item.cancelled && !item.buildNumber) {
        if (queueDelayMs > 0)
            advanceByTime(item);
        else if (item.polls >= queuePollsBeforeStart)
            startBuild(item);
        ++item.polls;
    }
    return SandboxReply::json(200, queueItemJson(item));
}

// The log is rebuilt on each read from the build's progress. An override replaces it entirely.
SbLog SandboxServer::consoleLog(const SbJob& job, const SbBuild& build) const
{
    SbLog made;
    if (!consoleOverride.isNull()) {
        made.head = consoleOverride;
        return made;
    }
    QStringList lines{QStringLiteral("Started by remote host 127.0.0.1"), QStringLiteral("Running as SYSTEM"),
                      QStringLiteral("Building in workspace /var/jenkins_home/workspace/") + job.name};
    for (auto it = build.params.cbegin(); it != build.params.cend(); ++it)
        lines << QStringLiteral("[velm] ") + it.key() + QLatin1Char('=') + it.value();
    const bool running = buildRunning(build);
    const double done =
        !running ? 1.0
                 : std::clamp(build.durationMs > 0 ? double(nowMs() - build.startedMs) / double(build.durationMs) : 1.0,
                              0.0, 1.0);
    QStringList closing;
    if (!running) {
        if (buildResultText(build) == QLatin1String("FAILURE"))
            closing << job.failureOutput;
        closing << QStringLiteral("Finished: ") + buildResultText(build);
    }
    // consoleBytes, when set, is turned into a line count (at least one). Otherwise the job's
    // progressLines is used, and 0 means a short log.
    const qint64 generated = consoleBytes > 0 ? std::max<qint64>(1, consoleBytes / made.lineLength) : job.progressLines;
    if (generated > 0) {
        // A long log: the fixed lines, then the generated ones written so far, then the end.
        made.head = (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
        made.total = generated;
        // While running, the generated lines grow with elapsed time. For example, 2500 ms into a
        // 10000 ms build with 400 lines gives 100 lines.
        made.count = running ? qint64(double(generated) * done) : generated;
        if (!closing.isEmpty())
            made.tail = (closing.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
        return made;
    }
    for (int step = 1; step <= 4; ++step)
        lines << QStringLiteral("Step %1/4 : deploy stage %1").arg(step);
    // The short log is cut to the elapsed fraction of its lines, keeping at least the first line.
    if (running)
        lines = lines.mid(0, std::max<qsizetype>(1, qsizetype(double(lines.size()) * done)));
    lines << closing;
    made.head = (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
    return made;
}

namespace {

// Size of a slice held in memory at once, 256 KiB.
constexpr qint64 LogPiece = 256 * 1024;

// Bytes [from, to) of a log as a reply, between `before` and `after`: whole when small, else
// streamed in pieces; plain progressive answers carry Jenkins' CRLF line ends.
void setLogBody(SandboxReply& reply, const SbLog& text, qint64 from, qint64 to, bool crlf, QByteArray before = {},
                QByteArray after = {})
{
    // Small ranges are sliced at once. Larger ones stream in LogPiece steps. For example, 600 KiB
    // goes out as 256, 256 and 88 KiB pieces, then an empty piece.
    if (to - from <= LogPiece) {
        reply.body = text.slice(from, to - from);
        if (crlf)
            reply.body.replace("\n", "\r\n");
        reply.body = before + reply.body + after;
        return;
    }
    // The stream closure is copied, so the position and the framing live in shared state that
    // every copy advances.
    auto position = std::make_shared<qint64>(from);
    auto framing = std::make_shared<std::pair<QByteArray, QByteArray>>(std::move(before), std::move(after));
    reply.stream = [text, position, framing, to, crlf]() {
        QByteArray piece = text.slice(*position, std::min(LogPiece, to - *position));
        *position += piece.size();
        // CRLF conversion is done per piece, so sizes on the wire exceed to - from.
        if (crlf)
            piece.replace("\n", "\r\n");
        // The framing goes with the first and the last piece; an empty piece ends the stream.
        if (!framing->first.isNull())
            piece.prepend(std::exchange(framing->first, QByteArray()));
        if (*position >= to && !framing->second.isNull())
            piece.append(std::exchange(framing->second, QByteArray()));
        return piece;
    };
}

// Where the first line after `from` begins, searched up to `stop` as Jenkins' LargeText does
// (findNextLineStart); nothing when no line break comes first.
std::optional<qint64> nextLineStart(const SbLog& text, qint64 from, qint64 stop)
{
    // The search covers [from, stop - 1). A newline at the very last byte does not count, so a
    // start at the end is never returned.
    for (qint64 at = from; at + 1 < stop; at += LogPiece) {
        const QByteArray window = text.slice(at, std::min(LogPiece, stop - 1 - at));
        const qsizetype newline = window.indexOf('\n');
        if (newline >= 0)
            return at + newline + 1;
    }
    return std::nullopt;
}

// Jenkins' streamed progressiveText answer (LargeText.doProgressTextStreaming, 2.534 and later,
// asked with "Accept: multipart/form-data"): a part "text" with the log from `start` to its end,
// line ends as written, then a part "meta" with {completed, start, end}. A negative start tails:
// that many bytes before the end, moved on to the next line start within them when there is one
// ("startFromNewLine"), or the whole log when it is shorter.
SandboxReply streamedLog(const SbLog& text, qint64 start, bool running)
{
    const qint64 size = text.size();
    QJsonObject meta{{QStringLiteral("completed"), !running}};
    // A start past the end, or a tail at least as long as the log, reads from 0. For example, with
    // a size of 1000 and a start of -100, reading begins at 900 and then moves past the first
    // newline before byte 999.
    if (start > size || (start < 0 && size <= -start)) {
        start = 0;
    } else if (start < 0) {
        start += size;
        if (const std::optional<qint64> line = nextLineStart(text, start, size)) {
            start = *line;
            meta.insert(QStringLiteral("startFromNewLine"), true);
        }
    }
    meta.insert(QStringLiteral("start"), start);
    meta.insert(QStringLiteral("end"), size);
    // A fresh random boundary is used for each answer.
    const QByteArray boundary = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    const QByteArray before = "--" + boundary + "\r\nContent-Disposition: form-data;name=text\r\n" +
                              "Content-Type: text/plain;charset=UTF-8\r\n\r\n";
    const QByteArray after = "\r\n--" + boundary + "\r\nContent-Disposition: form-data;name=meta\r\n" +
                             "Content-Type: application/json;charset=utf-8\r\n\r\n" +
                             QJsonDocument(meta).toJson(QJsonDocument::Compact) + "\r\n--" + boundary + "--";
    SandboxReply reply = SandboxReply::text(200, QByteArray(), "multipart/form-data;boundary=" + boundary);
    setLogBody(reply, text, start, size, false, before, after);
    return reply;
}

} // namespace

SandboxReply SandboxServer::jenkinsBuild(SbJob& job, qint64 number, const QStringList& rest, const SandboxCall& call)
{
    const SbBuild* build = nullptr;
    // The build is looked up by number, not by list position.
    for (const SbBuild& candidate : job.builds) {
        if (candidate.number == number)
            build = &candidate;
    }
    if (!build)
        return htmlError(404, QStringLiteral("Not Found"));
    if (rest == QStringList{QStringLiteral("consoleText")}) {
        const SbLog text = consoleLog(job, *build);
        SandboxReply reply = SandboxReply::text(200, QByteArray());
        setLogBody(reply, text, 0, text.size(), false);
        return reply;
    }
    if (rest == QStringList{QStringLiteral("api"), QStringLiteral("json")}) {
        const QString result = buildResultText(*build);
        return SandboxReply::json(
            200, {{QStringLiteral("_class"), buildClass(job)},
                  {QStringLiteral("building"), buildRunning(*build)},
                  {QStringLiteral("result"), result.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(result)},
                  {QStringLiteral("number"), build->number},
                  {QStringLiteral("queueId"), build->queueId},
                  {QStringLiteral("timestamp"), epochMs(build->startedMs)},
                  {QStringLiteral("duration"), buildRunning(*build) ? 0 : build->durationMs},
                  {QStringLiteral("actions"), buildActions(job, *build)}});
    }
    if (rest == QStringList{QStringLiteral("logText"), QStringLiteral("progressiveText")}) {
        const SbLog text = consoleLog(job, *build);
        const qint64 size = text.size();
        // A missing or non-numeric start reads as 0.
        qint64 start = call.param(QStringLiteral("start")).toLongLong();
        const bool running = buildRunning(*build);
        // The streamed form is used only when consoleTail is enabled and the client asks for
        // multipart.
        if (consoleTail && call.logged.header("Accept").startsWith("multipart/form-data"))
            return streamedLog(text, start, running);
        // The plain answer: from `start` (a start past the end reads as 0), CRLF line ends, and
        // while the build runs whole lines only, at most 10,000 of them per answer. A Jenkins with
        // streamed answers fails on a negative start here (a log file is not skipped backwards);
        // the older one emulated here reads it as 0.
        if (start < 0 && consoleTail)
            return htmlError(500, QStringLiteral("java.io.EOFException: Attempted to read past the end of the log"));
        if (start < 0 || start > size)
            start = 0;
        // X-Text-Size is the end offset, which a client sends back as its next start.
        const qint64 end = running ? text.endAfterLines(start, 10000) : size;
        SandboxReply reply = SandboxReply::text(200, QByteArray());
        setLogBody(reply, text, start, end, true);
        reply.addHeader("X-Text-Size", QByteArray::number(end));
        // X-More-Data is sent while the build runs, or when this answer stopped short of the log's
        // end.
        if (running || end < size)
            reply.addHeader("X-More-Data", "true");
        return reply;
    }
    return htmlError(404, QStringLiteral("Not Found"));
}

// tree= pruning is applied after routing, and only to 200 JSON answers. A malformed expression
// turns the answer into a 400. The version header is added to every answer, errors included.
SandboxReply SandboxServer::jenkins(SandboxCall& call)
{
    SandboxReply reply = jenkinsRoute(call);
    const QString tree = call.param(QStringLiteral("tree"));
    if (!tree.isEmpty() && reply.status == 200 && reply.contentType.startsWith("application/json")) {
        qsizetype at = 0;
        if (const auto members = parseTree(tree, at)) {
            TreeSelection selection;
            selection.members = *members;
            reply.body = QJsonDocument(applyTree(QJsonDocument::fromJson(reply.body).object(), selection).toObject())
                             .toJson(QJsonDocument::Compact);
        } else {
            reply = htmlError(400, QStringLiteral("Malformed tree expression"));
        }
    }
    reply.addHeader("X-Jenkins", "2.452.3");
    return reply;
}

// The checks run in order: credentials present (403 otherwise), then user and secret (401), then
// the crumb. The crumb route is answered before the crumb check, so a client can fetch a crumb
// first.
SandboxReply SandboxServer::jenkinsRoute(SandboxCall& call)
{
    if (!call.hasAuth) {
        SandboxReply reply = htmlError(403, QStringLiteral("Authentication required"));
        reply.addHeader("X-You-Are-Authenticated-As", "anonymous");
        reply.addHeader("X-Required-Permission", "hudson.model.Hudson.Read");
        return reply;
    }
    // The same user may authenticate with either the API token or the password. Only the password
    // path is subject to the crumb.
    const bool token = call.secret == ServiceSandbox::jenkinsApiToken();
    const bool password = call.secret == ServiceSandbox::jenkinsPassword();
    if (call.user != ServiceSandbox::jenkinsUser() || (!token && !password))
        return htmlError(401, QStringLiteral("Invalid password/token for user: ") + call.user);

    QStringList s = call.segments;
    if (s == QStringList{QStringLiteral("crumbIssuer"), QStringLiteral("api"), QStringLiteral("json")}) {
        if (!crumbIssuer)
            return htmlError(404, QStringLiteral("Not Found"));
        return SandboxReply::json(
            200, {{QStringLiteral("_class"), QStringLiteral("hudson.security.csrf.DefaultCrumbIssuer")},
                  {QStringLiteral("crumb"), crumbFor(call.user)},
                  {QStringLiteral("crumbRequestField"), QStringLiteral("Jenkins-Crumb")}});
    }
    // Password-authenticated POSTs need the crumb; API tokens are exempt.
    if (call.logged.method == "POST" && password && crumbIssuer &&
        QString::fromUtf8(call.logged.header("Jenkins-Crumb")) != crumbFor(call.user))
        return htmlError(403, QStringLiteral("No valid crumb was included in the request"));

    // The queue routes cover polling one item and cancelling an item through POST.
    if (s.size() >= 2 && s.at(0) == QLatin1String("queue")) {
        if (s.size() == 5 && s.at(1) == QLatin1String("item") && s.at(3) == QLatin1String("api") &&
            s.at(4) == QLatin1String("json")) {
            bool ok = false;
            const qint64 id = s.at(2).toLongLong(&ok);
            return ok ? jenkinsQueueItem(id) : htmlError(404, QStringLiteral("Not Found"));
        }
        if (s.size() == 2 && s.at(1) == QLatin1String("cancelItem") && call.logged.method == "POST") {
            const qint64 id = call.param(QStringLiteral("id")).toLongLong();
            if (!queue.contains(id))
                return htmlError(404, QStringLiteral("Not Found"));
            // An item that has already started cannot be cancelled. Cancelling an already
            // cancelled item answers 204 again.
            if (queue[id].buildNumber)
                return htmlError(422, QStringLiteral("Not cancellable"));
            queue[id].cancelled = true;
            return SandboxReply::text(204, QByteArray());
        }
        return htmlError(404, QStringLiteral("Not Found"));
    }

    QString path;
    // Each "job/<name>" pair adds one path level. For example, job/a/job/b/api/json gives the path
    // "a/b" with "api/json" remaining. An empty path is the root.
    while (s.size() >= 2 && s.at(0) == QLatin1String("job")) {
        path += (path.isEmpty() ? QString() : QStringLiteral("/")) + s.at(1);
        s.remove(0, 2);
    }
    if (!jobs.contains(path))
        return htmlError(404, QStringLiteral("Not Found"));
    SbJob& job = jobs[path];
    if (s == QStringList{QStringLiteral("api"), QStringLiteral("json")}) {
        // Folders answer with their child listing unless the query mentions builds.
        if (job.folder && !call.query.query().contains(QLatin1String("builds")))
            return jenkinsListing(job, path.isEmpty(), call.query);
        return jenkinsJob(job, call.query);
    }
    // The root accepts only api/json.
    if (path.isEmpty())
        return htmlError(404, QStringLiteral("Not Found"));
    if (s == QStringList{QStringLiteral("build")})
        return jenkinsTrigger(call, job, false);
    if (s == QStringList{QStringLiteral("buildWithParameters")})
        return jenkinsTrigger(call, job, true);
    // A numeric first segment selects a build, and the remaining segments pick its sub-route.
    if (!s.isEmpty()) {
        bool ok = false;
        const qint64 number = s.first().toLongLong(&ok);
        if (ok)
            return jenkinsBuild(job, number, s.mid(1), call);
    }
    return htmlError(404, QStringLiteral("Not Found"));
}

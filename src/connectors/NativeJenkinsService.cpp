/*
 * A client for the Jenkins JSON API. It turns a slash-separated job path such as "team/api" into
 * Jenkins' "job/team/job/api" URL form and attaches the configured user and API token to each
 * request. Through HttpClient it lists folders, reads job details and recent builds, triggers
 * builds and polls their queue items. It reads build logs whole, as a bounded tail, or in
 * progressive chunks whose nextStart is passed back as the next start. Calls usually go in this
 * order: triggerBuildDetailed yields a queue id, getQueueStatusDetailed turns it into a build
 * number once the build runs, and the status and console readers take that number.
 */
#include "connectors/NativeJenkinsService.h"

#include "connectors/ConsoleLineReader.h"
#include "connectors/HttpClient.h"
#include "store/SettingsStore.h"

#include <QRegularExpression>
#include <QStringDecoder>

namespace {

using Request = HttpClient::Request;
using Response = HttpClient::Response;
using Expect = HttpClient::Expect;
using namespace std::chrono_literals;

// The tree filter limits each listed job to these fields: lastSuccessfulBuild's duration feeds
// JenkinsItem::duration and the _class feeds the folder test.
const QString kListTree =
    QStringLiteral("tree=jobs[name,color,_class,url,lastSuccessfulBuild[number,duration],lastFailedBuild[number]]");

// Credentials are read from the settings store on every call, so a changed user or token applies
// to the next request. The timeout defaults to 60 seconds.
Request makeRequest(const QString& url, std::chrono::seconds timeout = 60s)
{
    const SettingsStore& settings = SettingsStore::shared();
    Request request;
    request.url = url;
    request.user = settings.jenkinsUser();
    request.secret = settings.jenkinsApiToken();
    request.timeout = timeout;
    return request;
}

QString baseUrl()
{
    return SettingsStore::shared().jenkinsBaseUrl();
}

// Strips only leading and trailing slashes and keeps inner ones: "//team/api/" gives "team/api",
// and a path made only of slashes gives an empty string.
QString trimSlashes(const QString& path)
{
    qsizetype start = 0;
    qsizetype end = path.size();
    while (start < end && path.at(start) == QLatin1Char('/'))
        ++start;
    while (end > start && path.at(end - 1) == QLatin1Char('/'))
        --end;
    return path.mid(start, end - start);
}

// base + "/" + jobUrl + suffix, or base + suffix at the top level.
QString jobBase(const QString& jobUrl)
{
    // For example, the job URL "job/team/job/api" gives the base address, then
    // "/job/team/job/api".
    return jobUrl.isEmpty() ? baseUrl() : baseUrl() + QLatin1Char('/') + jobUrl;
}

// A job's own URL + suffix; empty (so the request is refused without being sent) for the top
// level or a path that cannot be one.
QString jobPathUrl(const QString& jobPath, const QString& suffix)
{
    // Both the top-level empty string and a rejected path (nullopt) end up as an empty URL here.
    const std::optional<QString> jobUrl = NativeJenkinsService::buildJobPathUrl(jobPath);
    if (!jobUrl || jobUrl->isEmpty())
        return {};
    return jobBase(*jobUrl) + suffix;
}

void acceptJson(Request& request)
{
    // Appended, not replaced, so any Accept header already on the request stays too.
    request.headers.append({QByteArrayLiteral("Accept"), QByteArrayLiteral("application/json")});
}

// A definition without a string "name" yields nothing and is dropped by the caller. A missing
// "type" is treated as a string parameter.
std::optional<JenkinsParameterDef> parameterFrom(const QJsonObject& definition)
{
    const std::optional<QString> name = HttpClient::stringField(definition, QStringLiteral("name"));
    if (!name)
        return std::nullopt;
    JenkinsParameterDef parameter;
    parameter.name = *name;
    parameter.type = HttpClient::stringField(definition, QStringLiteral("type"))
                         .value_or(QStringLiteral("StringParameterDefinition"));
    parameter.description = HttpClient::stringField(definition, QStringLiteral("description")).value_or(QString());
    // A boolean parameter's default is a JSON boolean: kept as the "true" / "false" Jenkins takes
    // back, so a build started with the defaults keeps it.
    const QJsonValue defaultValue =
        HttpClient::objectField(definition, QStringLiteral("defaultParameterValue")).value(QStringLiteral("value"));
    // A number or any other non-string, non-boolean default turns into an empty string through
    // QJsonValue::toString.
    if (defaultValue.isBool())
        parameter.defaultValue = defaultValue.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    else
        parameter.defaultValue = defaultValue.toString();
    // Choices are kept only when every entry is a string: one non-string entry leaves them unset
    // as a whole rather than partly filled. An empty array still sets an empty list.
    const QJsonValue choices = definition.value(QStringLiteral("choices"));
    if (choices.isArray()) {
        QList<QString> texts;
        bool allStrings = true;
        for (const QJsonValue& choice : choices.toArray()) {
            allStrings = allStrings && choice.isString();
            texts << choice.toString();
        }
        if (allStrings)
            parameter.choices = texts;
    }
    return parameter;
}

// Any _class that contains "folder" in any letter case counts as a folder. A missing _class counts
// as a job.
bool isFolderClass(const QJsonObject& object)
{
    return HttpClient::stringField(object, QStringLiteral("_class"))
        .value_or(QString())
        .toLower()
        .contains(QLatin1String("folder"));
}

// Used by the non-Detailed wrappers: they discard the error and return whatever value the Result
// carries, including on failure.
template <typename T> T valueOf(Result<T> result)
{
    return std::move(result.value);
}

// Any invalid UTF-8 sequence makes the whole decode fail instead of putting replacement characters
// in the text.
std::optional<QString> decodeUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// The start may be negative to ask for a tail. For example, "team/api", build 7, start -500 gives
// …/job/team/job/api/7/logText/progressiveText?start=-500.
QString progressiveTextUrl(const QString& jobPath, qint64 buildNumber, qint64 start)
{
    return jobPathUrl(jobPath, QLatin1Char('/') + QString::number(buildNumber) +
                                   QStringLiteral("/logText/progressiveText?start=") + QString::number(start));
}

// A plain progressiveText answer from `start` on, at most its last `keepBytes` bytes kept; its
// nextStart is -1 without an X-Text-Size header.
NativeJenkinsService::ConsoleChunk plainChunk(const Response& response, qint64 start, qint64 keepBytes)
{
    // Only the end of the body is kept. For example, a 5000-byte body with keepBytes 1000 keeps
    // its last 1000 bytes, while receivedBytes still reports the response's bodyBytes.
    NativeJenkinsService::ConsoleChunk chunk;
    chunk.bytes = response.body.size() > keepBytes ? response.body.right(keepBytes) : response.body;
    chunk.receivedBytes = response.bodyBytes;
    chunk.start = start;
    bool sized = false;
    // X-Text-Size is the log offset to ask from next time.
    chunk.nextStart = response.header(QByteArrayLiteral("X-Text-Size")).trimmed().toLongLong(&sized);
    if (!sized || chunk.nextStart < 0)
        chunk.nextStart = -1;
    // A missing X-More-Data header reads as false, meaning the log is complete.
    chunk.moreData =
        response.header(QByteArrayLiteral("X-More-Data")).trimmed().compare("true", Qt::CaseInsensitive) == 0;
    return chunk;
}

// An accepted answer with no X-Text-Size gets its value cleared and becomes a malformed error.
// Without this, any page answering 200 would be taken as log text.
Result<NativeJenkinsService::ConsoleChunk> plainChunkChecked(Result<NativeJenkinsService::ConsoleChunk> result)
{
    if (result.ok() && result.value.nextStart < 0) {
        result.value = {};
        result.error = ServiceError::malformed(QStringLiteral("no X-Text-Size header, so not a Jenkins build log"));
    }
    return result;
}

// Trimmed and lower-cased first, so "Multipart/Form-Data; boundary=…" also counts as a streamed
// answer.
bool isStreamedAnswer(const Response& response)
{
    return response.header(QByteArrayLiteral("Content-Type"))
        .trimmed()
        .toLower()
        .startsWith(QByteArrayLiteral("multipart/form-data"));
}

// The value of parameter `name` in a header such as `form-data;name=text` or
// `multipart/form-data; boundary="x"`; empty when it has none.
QByteArray headerParameter(const QByteArray& header, QByteArrayView name)
{
    // The media type before the first ';' has no '=' and is skipped. The first piece whose name
    // matches wins, and quotes are removed only when they surround the value. For example,
    // `multipart/form-data; boundary="b1"` with name boundary gives b1.
    const QList<QByteArray> pieces = header.split(';');
    for (const QByteArray& piece : pieces) {
        const QByteArray item = piece.trimmed();
        const qsizetype equals = item.indexOf('=');
        if (equals < 0 || item.first(equals).trimmed().compare(name, Qt::CaseInsensitive) != 0)
            continue;
        QByteArray value = item.sliced(equals + 1).trimmed();
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.sliced(1, value.size() - 2);
        return value;
    }
    return {};
}

// The tail in Jenkins' streamed answer (LargeText.doProgressTextStreaming): a multipart/form-data
// body whose part "text" carries the log from the start Jenkins chose and whose part "meta" is
// {"completed", "start", "end"[, "startFromNewLine"]}. Nothing when the body is not whole or
// lacks either part.
std::optional<NativeJenkinsService::ConsoleChunk> streamedTail(const Response& response)
{
    // A cut body has lost its start or end, so its framing cannot be matched.
    const QByteArray boundary = headerParameter(response.header(QByteArrayLiteral("Content-Type")), "boundary");
    if (boundary.isEmpty() || response.bodyCut())
        return std::nullopt;
    const QByteArrayView body(response.body);
    // With boundary "b", the body must begin "--b\r\n", parts are separated by "\r\n--b\r\n", and
    // the body ends with "\r\n--b--".
    const QByteArray opening = "--" + boundary + "\r\n";
    const QByteArray between = "\r\n--" + boundary + "\r\n";
    const QByteArray closing = "\r\n--" + boundary + "--";
    if (!body.startsWith(opening))
        return std::nullopt;
    // The parts are found from the end: the log in the first part could hold anything.
    const qsizetype end = response.body.lastIndexOf(closing, body.size() - closing.size());
    // Exactly two parts are assumed: everything before the last separator, and the one part after
    // it.
    const qsizetype split = end < 0 ? -1 : response.body.lastIndexOf(between, end);
    // Rejects a body with no separator, a separator that overlaps the opening delimiter, or one
    // that runs past the closing delimiter.
    if (split < opening.size() || split + between.size() > end)
        return std::nullopt;
    std::optional<QByteArrayView> text;
    std::optional<QByteArrayView> meta;
    // Each range is classified by its Content-Disposition name, not its position, so the two parts
    // may come in either order.
    const std::pair<qsizetype, qsizetype> parts[] = {{opening.size(), split}, {split + between.size(), end}};
    for (const auto& [from, to] : parts) {
        const QByteArrayView part = body.sliced(from, to - from);
        // A part's headers end at the first blank line. The lines are split on '\n', and the '\r'
        // left at each end is removed by trimmed().
        const qsizetype headersEnd = part.indexOf("\r\n\r\n");
        if (headersEnd < 0)
            return std::nullopt;
        QByteArray name;
        const QList<QByteArray> headers = part.first(headersEnd).toByteArray().split('\n');
        for (const QByteArray& header : headers) {
            const qsizetype colon = header.indexOf(':');
            if (colon > 0 && header.first(colon).trimmed().compare("Content-Disposition", Qt::CaseInsensitive) == 0)
                name = headerParameter(header.sliced(colon + 1), "name");
        }
        // 4 skips the "\r\n\r\n" that ends the headers.
        const QByteArrayView content = part.sliced(headersEnd + 4);
        if (name == "text")
            text = content;
        else if (name == "meta")
            meta = content;
    }
    if (!text || !meta)
        return std::nullopt;
    // Invalid meta JSON gives an empty object, so the start and end checks below reject it.
    const QJsonObject fields = QJsonDocument::fromJson(meta->toByteArray()).object();
    const std::optional<qint64> first = HttpClient::integerField(fields, QStringLiteral("start"));
    const std::optional<qint64> last = HttpClient::integerField(fields, QStringLiteral("end"));
    // Requires 0 ≤ start ≤ end, so a chunk never claims to reach back before the start of the log.
    if (!first || !last || *first < 0 || *last < *first)
        return std::nullopt;
    NativeJenkinsService::ConsoleChunk chunk;
    chunk.bytes = text->toByteArray();
    chunk.receivedBytes = chunk.bytes.size();
    chunk.start = *first;
    // A chunk starting at offset 0 always starts on a line. Elsewhere, it does only when Jenkins
    // reports startFromNewLine; otherwise its first line may be partial.
    chunk.startsOnLine =
        *first == 0 || HttpClient::boolField(fields, QStringLiteral("startFromNewLine")).value_or(false);
    // Jenkins' "end" is the offset for the next progressive request.
    chunk.nextStart = *last;
    // A missing "completed" is read as completed, so no further polling is asked for.
    chunk.moreData = !HttpClient::boolField(fields, QStringLiteral("completed")).value_or(true);
    return chunk;
}

} // namespace

// A function-local static: created on first use, with thread-safe initialisation under C++11.
NativeJenkinsService& NativeJenkinsService::shared()
{
    static NativeJenkinsService instance;
    return instance;
}

// For example, "/team/my api/" gives "job/team/job/" followed by pathSegment's form of "my api".
// Empty inner segments such as in "a//b" are skipped, and any segment pathSegment rejects makes
// the whole path nullopt.
std::optional<QString> NativeJenkinsService::buildJobPathUrl(const QString& jobPath)
{
    const QString trimmed = trimSlashes(jobPath);
    // The top level is an empty path or "root" in any letter case, and it yields an empty string
    // rather than nullopt.
    if (trimmed.isEmpty() || trimmed.compare(QLatin1String("root"), Qt::CaseInsensitive) == 0)
        return QString();
    QStringList pieces;
    const QStringList parts = trimmed.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        const std::optional<QString> segment = HttpClient::pathSegment(part);
        if (!segment)
            return std::nullopt;
        pieces << QStringLiteral("job/") + *segment;
    }
    return pieces.join(QLatin1Char('/'));
}

std::optional<QString> NativeJenkinsService::queueIdFromLocation(const QString& location)
{
    // Compiled once. For example, a Location ending "/queue/item/42/" gives "42": the last
    // non-empty piece of the matched text is the digits.
    static const QRegularExpression pattern(QStringLiteral("/queue/item/(\\d+)"));
    const QRegularExpressionMatch match = pattern.match(location);
    if (!match.hasMatch())
        return std::nullopt;
    const QStringList pieces = match.captured(0).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return pieces.last();
}

// "_anime" is tested before "blue", so "blue_anime" gives IN_PROGRESS. Plain "blue" gives SUCCESS;
// any other colour, empty included, gives FAILED.
QString NativeJenkinsService::statusForColor(const QString& color, bool isFolder)
{
    if (isFolder)
        return QStringLiteral("IDLE");
    if (color.endsWith(QLatin1String("_anime")))
        return QStringLiteral("IN_PROGRESS");
    if (color.startsWith(QLatin1String("blue")))
        return QStringLiteral("SUCCESS");
    return QStringLiteral("FAILED");
}

// Only folders and colours starting with "blue", including "blue_anime", are sunny.
QString NativeJenkinsService::weatherForColor(const QString& color, bool isFolder)
{
    return (isFolder || color.startsWith(QLatin1String("blue"))) ? QStringLiteral("sunny") : QStringLiteral("storm");
}

QCoro::Task<NativeJenkinsService::PingResult> NativeJenkinsService::ping()
{
    co_return valueOf(co_await pingDetailed());
}

QCoro::Task<Result<NativeJenkinsService::PingResult>> NativeJenkinsService::pingDetailed()
{
    // Uses a 10-second timeout and a one-field tree to keep the answer small. Success needs only
    // an accepted JSON answer; the latency comes from the response.
    return HttpClient::fetch<PingResult>(makeRequest(baseUrl() + QStringLiteral("/api/json?tree=numExecutors"), 10s),
                                         Expect::json(), [](const QJsonObject&, const Response& response) {
                                             return PingResult{true, response.latencyMs};
                                         });
}

QCoro::Task<QList<JenkinsItem>> NativeJenkinsService::getItemsAtPath(QString path)
{
    co_return valueOf(co_await getItemsAtPathDetailed(std::move(path)));
}

// An invalid path gives an empty URL, so the request is refused. A 15-second timeout applies.
QCoro::Task<Result<QList<JenkinsItem>>> NativeJenkinsService::getItemsAtPathDetailed(QString path)
{
    const std::optional<QString> jobUrl = buildJobPathUrl(path);
    Request request =
        makeRequest(jobUrl ? jobBase(*jobUrl) + QStringLiteral("/api/json?") + kListTree : QString(), 15s);
    acceptJson(request);
    const QString trimmed = trimSlashes(path);
    // Unlike buildJobPathUrl, this matches "root" only in lower case.
    const bool topLevel = trimmed.isEmpty() || trimmed == QLatin1String("root");
    return HttpClient::fetch<QList<JenkinsItem>>(
        std::move(request), Expect::json(), [trimmed, topLevel](const QJsonObject& object) {
            QList<JenkinsItem> items;
            const QJsonArray jobs = HttpClient::arrayField(object, QStringLiteral("jobs"));
            for (const QJsonValue& value : jobs) {
                const QJsonObject job = value.toObject();
                const std::optional<QString> name = HttpClient::stringField(job, QStringLiteral("name"));
                // Unnamed jobs are skipped.
                if (!name)
                    continue;
                JenkinsItem item;
                item.name = *name;
                // Items carry full paths that can be passed back in: path "/team/" and job "api"
                // give "team/api".
                item.path = topLevel ? *name : trimmed + QLatin1Char('/') + *name;
                item.isFolder = isFolderClass(job);
                const QString color = HttpClient::stringField(job, QStringLiteral("color")).value_or(QString());
                item.status = statusForColor(color, item.isFolder);
                item.weather = weatherForColor(color, item.isFolder);
                const QJsonObject lastSuccess = HttpClient::objectField(job, QStringLiteral("lastSuccessfulBuild"));
                // The build number is shown as "#12", and the duration from milliseconds with
                // integer division: 65432 gives "65s".
                if (const auto number = HttpClient::integerField(lastSuccess, QStringLiteral("number")))
                    item.lastSuccess = QStringLiteral("#%1").arg(*number);
                if (const auto duration = HttpClient::integerField(lastSuccess, QStringLiteral("duration")))
                    item.duration = QStringLiteral("%1s").arg(*duration / 1000);
                const QJsonObject lastFailure = HttpClient::objectField(job, QStringLiteral("lastFailedBuild"));
                if (const auto number = HttpClient::integerField(lastFailure, QStringLiteral("number")))
                    item.lastFailure = QStringLiteral("#%1").arg(*number);
                item.url = HttpClient::stringField(job, QStringLiteral("url"));
                items.append(item);
            }
            return items;
        });
}

QCoro::Task<std::optional<JenkinsJobDetail>> NativeJenkinsService::getJobDetails(QString jobPath)
{
    co_return valueOf(co_await getJobDetailsDetailed(std::move(jobPath)));
}

// The top level maps to an empty URL, so it cannot be asked about here.
QCoro::Task<Result<std::optional<JenkinsJobDetail>>> NativeJenkinsService::getJobDetailsDetailed(QString jobPath)
{
    Request request = makeRequest(jobPathUrl(jobPath, QStringLiteral("/api/json")));
    acceptJson(request);
    return HttpClient::fetch<std::optional<JenkinsJobDetail>>(
        std::move(request), Expect::json(), [jobPath](const QJsonObject& object) {
            JenkinsJobDetail detail;
            // Falls back to the requested path when the answer lacks a name.
            detail.name = HttpClient::stringField(object, QStringLiteral("name")).value_or(jobPath);
            detail.path = jobPath;
            detail.isFolder = isFolderClass(object);
            detail.buildable = HttpClient::boolField(object, QStringLiteral("buildable")).value_or(false);
            // Parameters are collected from every property that has parameterDefinitions, in
            // answer order.
            const QJsonArray properties = HttpClient::arrayField(object, QStringLiteral("property"));
            for (const QJsonValue& propertyValue : properties) {
                const QJsonArray definitions =
                    HttpClient::arrayField(propertyValue.toObject(), QStringLiteral("parameterDefinitions"));
                for (const QJsonValue& definitionValue : definitions) {
                    if (auto parameter = parameterFrom(definitionValue.toObject()))
                        detail.parameters.append(*parameter);
                }
            }
            const QJsonArray builds = HttpClient::arrayField(object, QStringLiteral("builds"));
            for (const QJsonValue& build : builds) {
                if (const auto number = HttpClient::integerField(build.toObject(), QStringLiteral("number")))
                    detail.recentBuilds.append(*number);
            }
            return std::optional<JenkinsJobDetail>(detail);
        });
}

QCoro::Task<Result<QList<TeamDeployment::Build>>>
NativeJenkinsService::getRecentBuildsDetailed(QString jobPath, std::chrono::seconds timeout)
{
    // The {0,N} range asks Jenkins for only the first recentBuildsLimit builds; with a limit of 20
    // the tree ends "{0,20}".
    const QString tree = QStringLiteral("/api/json?tree=builds[number,result,building,timestamp,duration,"
                                        "actions[parameters[name,value],causes[userId,userName,shortDescription],"
                                        "lastBuiltRevision[SHA1],remoteUrls]]{0,%1}")
                             .arg(recentBuildsLimit);
    Request request = makeRequest(jobPathUrl(jobPath, tree), timeout);
    acceptJson(request);
    // A few dozen small objects: mapped here, on the main thread.
    return HttpClient::fetch<QList<TeamDeployment::Build>>(
        std::move(request), Expect::json(), [](const QJsonObject& object) {
            QList<TeamDeployment::Build> builds;
            for (const QJsonValue& value : HttpClient::arrayField(object, QStringLiteral("builds"))) {
                // Builds that fromJson rejects are left out instead of failing the whole list.
                if (auto build = TeamDeployment::Build::fromJson(value.toObject()))
                    builds.append(*build);
            }
            return builds;
        });
}

// Any failure, or an answer without "crumb", yields nullopt. The header name falls back to
// "Jenkins-Crumb".
QCoro::Task<std::optional<NativeJenkinsService::Crumb>> NativeJenkinsService::getCrumb()
{
    const Result<std::optional<Crumb>> result = co_await HttpClient::fetch<std::optional<Crumb>>(
        makeRequest(baseUrl() + QStringLiteral("/crumbIssuer/api/json")), Expect::json(),
        [](const QJsonObject& object) -> std::optional<Crumb> {
            const std::optional<QString> crumb = HttpClient::stringField(object, QStringLiteral("crumb"));
            if (!crumb)
                return std::nullopt;
            return Crumb{HttpClient::stringField(object, QStringLiteral("crumbRequestField"))
                             .value_or(QStringLiteral("Jenkins-Crumb")),
                         *crumb};
        });
    co_return result.value;
}

QCoro::Task<NativeJenkinsService::TriggerResult> NativeJenkinsService::triggerBuild(QString jobPath,
                                                                                    QMap<QString, QString> params)
{
    co_return valueOf(co_await triggerBuildDetailed(std::move(jobPath), std::move(params)));
}

QCoro::Task<Result<NativeJenkinsService::TriggerResult>>
NativeJenkinsService::triggerBuildDetailed(QString jobPath, QMap<QString, QString> params)
{
    // With no parameters the job is built through /build; otherwise every pair is query-encoded.
    // QMap iterates in key order, so {"B","A"} is sent as A=…&B=….
    QString suffix;
    if (params.isEmpty()) {
        suffix = QStringLiteral("/build");
    } else {
        QStringList items;
        for (auto it = params.cbegin(); it != params.cend(); ++it)
            items << HttpClient::queryComponent(it.key()) + QLatin1Char('=') + HttpClient::queryComponent(it.value());
        suffix = QStringLiteral("/buildWithParameters?") + items.join(QLatin1Char('&'));
    }
    Request request = makeRequest(jobPathUrl(jobPath, suffix));
    request.method = QByteArrayLiteral("POST");
    // Only a request that can be sent fetches a crumb first, so a refused one causes no traffic.
    if (HttpClient::hasCredentials(request.user, request.secret) && HttpClient::parseUrl(request.url)) {
        // A failed crumb fetch does not stop the trigger (API tokens are exempt from the check).
        if (const std::optional<Crumb> crumb = co_await getCrumb())
            request.headers.append({crumb->header.toUtf8(), crumb->crumb.toUtf8()});
    }
    // 201 for a new item; 200 (303 before mid-2024) when an identical queued item absorbed it.
    const Expect answers = Expect::any({200, 201, 303});
    // TriggerResult is positional here: queued, queueId, then a flag set when a queue id came back
    // with 200 or 303. For example, 201 with Location …/queue/item/42/ gives queued true, "42" and
    // false.
    Result<TriggerResult> result = co_await HttpClient::fetch<TriggerResult>(
        std::move(request), answers, [](const QJsonObject&, const Response& response) {
            const std::optional<QString> queueId =
                queueIdFromLocation(QString::fromUtf8(response.header(QByteArrayLiteral("Location"))));
            // A 303 elsewhere (a sign-on page) queued nothing.
            return TriggerResult{response.status != 303 || queueId, queueId,
                                 queueId && (response.status == 200 || response.status == 303)};
        });
    // An accepted answer that queued nothing keeps its value but is reported as a redirect error.
    if (result.ok() && !result.value.queued)
        result.error = ServiceError::redirect(303, QStringLiteral("a page that is no queue item"));
    co_return result;
}

QCoro::Task<NativeJenkinsService::QueueStatus> NativeJenkinsService::getQueueStatus(QString queueId)
{
    co_return valueOf(co_await getQueueStatusDetailed(std::move(queueId)));
}

QCoro::Task<Result<NativeJenkinsService::QueueStatus>>
NativeJenkinsService::getQueueStatusDetailed(QString queueId, std::chrono::seconds timeout)
{
    // A queue id that is not a valid path segment gives an empty URL, so the request is refused.
    const std::optional<QString> segment = HttpClient::pathSegment(queueId);
    const QString url =
        segment ? baseUrl() + QStringLiteral("/queue/item/") + *segment + QStringLiteral("/api/json") : QString();
    // Once the executable has a build number, the status reports building and returns before "why"
    // is read. Otherwise "why" is set only when present, and cancelled defaults to false.
    return HttpClient::fetch<QueueStatus>(makeRequest(url, timeout), Expect::json(), [](const QJsonObject& object) {
        QueueStatus status;
        status.cancelled = HttpClient::boolField(object, QStringLiteral("cancelled")).value_or(false);
        const QJsonValue executable = object.value(QStringLiteral("executable"));
        if (executable.isObject()) {
            if (const auto number = HttpClient::integerField(executable.toObject(), QStringLiteral("number"))) {
                status.building = true;
                status.buildNumber = number;
                return status;
            }
        }
        if (object.contains(QStringLiteral("why")))
            status.why = HttpClient::stringField(object, QStringLiteral("why"));
        return status;
    });
}

QCoro::Task<NativeJenkinsService::ConsoleResult> NativeJenkinsService::getBuildConsole(QString jobPath,
                                                                                       qint64 buildNumber)
{
    co_return valueOf(co_await getBuildConsoleDetailed(std::move(jobPath), buildNumber));
}

QCoro::Task<Result<NativeJenkinsService::ConsoleResult>>
NativeJenkinsService::getBuildConsoleDetailed(QString jobPath, qint64 buildNumber)
{
    // ConsoleResult is positional: text, building, result. Early failures put a readable message
    // and "ERROR" into the value, so callers going through valueOf still have text to show.
    Result<ConsoleResult> result;
    const std::optional<QString> jobUrl = buildJobPathUrl(jobPath);
    const QString buildBase = jobUrl ? jobBase(*jobUrl) + QLatin1Char('/') + QString::number(buildNumber) : QString();
    Request consoleRequest = makeRequest(buildBase + QStringLiteral("/consoleText"));
    Request stateRequest = makeRequest(buildBase + QStringLiteral("/api/json?tree=building,result"));
    // Checked before anything is sent, so neither request goes out without credentials.
    if (!HttpClient::hasCredentials(consoleRequest.user, consoleRequest.secret)) {
        result.value = {QStringLiteral("Unauthorized"), false, QStringLiteral("ERROR")};
        result.error = ServiceError::noCredentials();
        co_return result;
    }
    if (!jobUrl || !HttpClient::parseUrl(consoleRequest.url) || !HttpClient::parseUrl(stateRequest.url)) {
        result.value = {QStringLiteral("Invalid URL"), false, QStringLiteral("ERROR")};
        result.error = ServiceError::invalidUrl();
        co_return result;
    }
    // Both requests are in flight together; connector tasks never throw, so awaiting one after
    // the other leaves nothing unobserved.
    QCoro::Task<HttpClient::Response> consoleTask = HttpClient::send(std::move(consoleRequest));
    QCoro::Task<HttpClient::Response> stateTask = HttpClient::send(std::move(stateRequest));
    HttpClient::Response console = co_await std::move(consoleTask);
    HttpClient::Response state = co_await std::move(stateTask);

    // The console's HTTP status is not tested: an error page is returned as text.
    if (console.status != 0)
        result.value.text = decodeUtf8(console.body).value_or(QString());
    // The console's error wins; the state request's error is reported only when the console read
    // succeeded.
    result.error = console.error;
    if (state.status != 0) {
        QJsonParseError parseError;
        // The parse error is not checked: invalid JSON gives an empty object, so building is false
        // and result is unset.
        const QJsonObject object = QJsonDocument::fromJson(state.body, &parseError).object();
        result.value.building = HttpClient::boolField(object, QStringLiteral("building")).value_or(false);
        result.value.result = HttpClient::stringField(object, QStringLiteral("result"));
    }
    if (result.error.ok())
        result.error = state.error;
    co_return result;
}

QCoro::Task<Result<NativeJenkinsService::ConsoleTail>>
NativeJenkinsService::getBuildConsoleTail(QString jobPath, qint64 buildNumber, int maxLines)
{
    Request request = makeRequest(
        jobPathUrl(jobPath, QLatin1Char('/') + QString::number(buildNumber) + QStringLiteral("/consoleText")));
    // Bounds how much of the log is kept, so a huge log is not held whole.
    request.tailBytes = consoleTailBytes;
    return HttpClient::fetch<ConsoleTail>(
        std::move(request), Expect::any(), [maxLines](const QJsonObject&, const Response& response) {
            ConsoleLineReader reader;
            ConsoleLineReader::Lines read = reader.read(response.body, response.bodyCut());
            const ConsoleLineReader::Lines last = reader.finish();
            // When every byte belonged to one unterminated line, only finish() knows whether that
            // line was cut.
            if (read.lines.isEmpty())
                read.firstIsCut = last.firstIsCut;
            QStringList lines = read.lines + last.lines;
            // Blank lines at the end are dropped before counting, so maxLines counts lines with
            // content.
            while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
                lines.removeLast();
            const qsizetype first = qMax<qsizetype>(0, lines.size() - maxLines);
            ConsoleTail tail;
            tail.lines = lines.mid(first);
            tail.totalBytes = response.bodyBytes;
            // The result is marked cut only when the partial first line is among the kept lines;
            // with first > 0 it was dropped anyway.
            tail.cut = read.firstIsCut && first == 0;
            return tail;
        });
}

QCoro::Task<Result<NativeJenkinsService::ConsoleChunk>>
NativeJenkinsService::getProgressiveConsole(QString jobPath, qint64 buildNumber, qint64 start, qint64 keepBytes,
                                            std::function<void(qint64)> onProgress)
{
    // Negative starts are clamped to 0, and keepBytes to at least 1, so right() always keeps
    // something.
    start = qMax<qint64>(0, start);
    keepBytes = qMax<qint64>(1, keepBytes);
    Request request = makeRequest(progressiveTextUrl(jobPath, buildNumber, start), consoleReadTimeout);
    request.tailBytes = keepBytes;
    request.onProgress = std::move(onProgress);
    Response response = co_await HttpClient::send(std::move(request));
    Result<ConsoleChunk> result;
    // The value is filled only for an accepted response; the error comes from the response either
    // way. plainChunkChecked then rejects answers that lack X-Text-Size.
    if (HttpClient::accept(response, Expect::any()))
        result.value = plainChunk(response, start, keepBytes);
    result.error = response.error;
    co_return plainChunkChecked(std::move(result));
}

QCoro::Task<Result<NativeJenkinsService::ConsoleChunk>>
NativeJenkinsService::getProgressiveConsoleTail(QString jobPath, qint64 buildNumber, qint64 tailBytes,
                                                std::function<void(qint64)> onProgress)
{
    tailBytes = qMax<qint64>(1, tailBytes);
    // A negative start asks Jenkins for the last tailBytes bytes of the log.
    Request request = makeRequest(progressiveTextUrl(jobPath, buildNumber, -tailBytes), consoleReadTimeout);
    // Jenkins' own console page asks the same way; "multipart/form-data" must come first.
    request.headers.append({QByteArrayLiteral("Accept"), QByteArrayLiteral("multipart/form-data, text/plain")});
    // The extra framing bytes leave room for the multipart delimiters, part headers and meta part
    // inside the kept body.
    request.tailBytes = tailBytes + consoleTailFramingBytes;
    // Copied, not moved, so the callback is still there for the full-read fallback at the end.
    request.onProgress = onProgress;
    Response response = co_await HttpClient::send(std::move(request));
    // Used below to tell transport failures (status 0) and failed 2xx answers, which are returned
    // as errors, from refusals with another status, which fall through to a full read.
    const bool answered = response.status >= 200 && response.status < 300;
    if (response.ok() && response.status == 200) {
        Result<ConsoleChunk> result;
        if (!isStreamedAnswer(response)) {
            // No streamed answer, so no tail: this Jenkins read the negative start as 0 and sent the
            // whole log, kept to its end as a whole read keeps it.
            result.value = plainChunk(response, 0, tailBytes);
            co_return plainChunkChecked(std::move(result));
        }
        if (std::optional<ConsoleChunk> tail = streamedTail(response)) {
            result.value = std::move(*tail);
            co_return result;
        }
        // A streamed answer cut short or longer than asked: the whole log is read instead.
    } else if (!response.ok() && (response.status == 0 || answered)) {
        // No answer at all (the connection refused, reset or cut off, or no reply in time): asking
        // again would fail the same way.
        Result<ConsoleChunk> result;
        result.error = response.error;
        co_return result;
    }
    // Refused with a status (a Jenkins without streamed answers fails on a negative start when
    // its log is a plain file): the whole log from its start.
    co_return co_await getProgressiveConsole(std::move(jobPath), buildNumber, 0, tailBytes, std::move(onProgress));
}

// Empty when the path is top-level or invalid, or when the URL does not parse.
QString NativeJenkinsService::consoleTextUrl(const QString& jobPath, qint64 buildNumber) const
{
    const QString url =
        jobPathUrl(jobPath, QLatin1Char('/') + QString::number(buildNumber) + QStringLiteral("/consoleText"));
    return HttpClient::parseUrl(url) ? url : QString();
}

QCoro::Task<std::optional<NativeJenkinsService::BuildStatus>> NativeJenkinsService::getBuildStatus(QString jobPath,
                                                                                                   qint64 buildNumber)
{
    co_return valueOf(co_await getBuildStatusDetailed(std::move(jobPath), buildNumber));
}

QCoro::Task<Result<std::optional<NativeJenkinsService::BuildStatus>>>
NativeJenkinsService::getBuildStatusDetailed(QString jobPath, qint64 buildNumber, std::chrono::seconds timeout)
{
    // BuildStatus is positional: building, which defaults to false, then the optional result.
    return HttpClient::fetch<std::optional<BuildStatus>>(
        makeRequest(jobPathUrl(jobPath, QLatin1Char('/') + QString::number(buildNumber) +
                                            QStringLiteral("/api/json?tree=building,result")),
                    timeout),
        Expect::json(), [](const QJsonObject& object) {
            return std::optional<BuildStatus>(
                BuildStatus{HttpClient::boolField(object, QStringLiteral("building")).value_or(false),
                            HttpClient::stringField(object, QStringLiteral("result"))});
        });
}

QCoro::Task<std::optional<qint64>> NativeJenkinsService::findBuildByQueueId(QString jobPath, QString queueId)
{
    co_return valueOf(co_await findBuildByQueueIdDetailed(std::move(jobPath), std::move(queueId)));
}

QCoro::Task<Result<std::optional<qint64>>>
NativeJenkinsService::findBuildByQueueIdDetailed(QString jobPath, QString queueId, std::chrono::seconds timeout)
{
    // Compared as decimal text, so the queue id must match exactly: "042" never matches 42. The
    // first matching build wins, and no match gives nullopt.
    return HttpClient::fetch<std::optional<qint64>>(
        makeRequest(jobPathUrl(jobPath, QStringLiteral("/api/json?tree=builds[number,queueId]")), timeout),
        Expect::json(), [queueId](const QJsonObject& object) -> std::optional<qint64> {
            const QJsonArray builds = HttpClient::arrayField(object, QStringLiteral("builds"));
            for (const QJsonValue& value : builds) {
                const QJsonObject build = value.toObject();
                const std::optional<qint64> buildQueueId = HttpClient::integerField(build, QStringLiteral("queueId"));
                const std::optional<qint64> number = HttpClient::integerField(build, QStringLiteral("number"));
                if (buildQueueId && number && QString::number(*buildQueueId) == queueId)
                    return number;
            }
            return std::nullopt;
        });
}

QCoro::Task<Result<NativeJenkinsService::JobActivity>>
NativeJenkinsService::getJobActivityDetailed(QString jobPath, std::chrono::seconds timeout)
{
    // The queue item's numeric id becomes text, matching the string ids used by
    // getQueueStatusDetailed. A missing lastBuild leaves lastBuildNumber unset.
    return HttpClient::fetch<JobActivity>(
        makeRequest(jobPathUrl(jobPath, QStringLiteral("/api/json?tree=inQueue,queueItem[id],lastBuild[number]")),
                    timeout),
        Expect::json(), [](const QJsonObject& object) {
            JobActivity activity;
            activity.inQueue = HttpClient::boolField(object, QStringLiteral("inQueue")).value_or(false);
            const QJsonObject item = HttpClient::objectField(object, QStringLiteral("queueItem"));
            if (const auto id = HttpClient::integerField(item, QStringLiteral("id")))
                activity.queueId = QString::number(*id);
            activity.lastBuildNumber = HttpClient::integerField(
                HttpClient::objectField(object, QStringLiteral("lastBuild")), QStringLiteral("number"));
            return activity;
        });
}

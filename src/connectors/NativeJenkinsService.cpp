#include "connectors/NativeJenkinsService.h"

#include "connectors/HttpClient.h"
#include "store/SettingsStore.h"

#include <QRegularExpression>
#include <QStringDecoder>

namespace {

using Request = HttpClient::Request;
using namespace std::chrono_literals;

const QString kListTree =
    QStringLiteral("tree=jobs[name,color,_class,url,lastSuccessfulBuild[number,duration],lastFailedBuild[number]]");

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
    return jobUrl.isEmpty() ? baseUrl() : baseUrl() + QLatin1Char('/') + jobUrl;
}

bool isFolderClass(const QJsonObject& object)
{
    return HttpClient::stringField(object, QStringLiteral("_class"))
        .value_or(QString())
        .toLower()
        .contains(QLatin1String("folder"));
}

template <typename T> T valueOf(Result<T> result)
{
    return std::move(result.value);
}

std::optional<QString> decodeUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

NativeJenkinsService& NativeJenkinsService::shared()
{
    static NativeJenkinsService instance;
    return instance;
}

std::optional<QString> NativeJenkinsService::buildJobPathUrl(const QString& jobPath)
{
    const QString trimmed = trimSlashes(jobPath);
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
    static const QRegularExpression pattern(QStringLiteral("/queue/item/(\\d+)"));
    const QRegularExpressionMatch match = pattern.match(location);
    if (!match.hasMatch())
        return std::nullopt;
    const QStringList pieces = match.captured(0).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return pieces.last();
}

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
    Result<PingResult> result;
    HttpClient::Response response =
        co_await HttpClient::send(makeRequest(baseUrl() + QStringLiteral("/api/json?tree=numExecutors"), 10s));
    HttpClient::parseObject(response);
    result.error = response.error;
    if (response.ok())
        result.value = {true, response.latencyMs};
    co_return result;
}

QCoro::Task<QList<JenkinsItem>> NativeJenkinsService::getItemsAtPath(QString path)
{
    co_return valueOf(co_await getItemsAtPathDetailed(std::move(path)));
}

QCoro::Task<Result<QList<JenkinsItem>>> NativeJenkinsService::getItemsAtPathDetailed(QString path)
{
    Result<QList<JenkinsItem>> result;
    const std::optional<QString> jobUrl = buildJobPathUrl(path);
    if (!jobUrl) {
        result.error = ServiceError::invalidUrl(QStringLiteral("job path"));
        co_return result;
    }
    Request request = makeRequest(jobBase(*jobUrl) + QStringLiteral("/api/json?") + kListTree, 15s);
    request.headers.append({QByteArrayLiteral("Accept"), QByteArrayLiteral("application/json")});
    HttpClient::Response response = co_await HttpClient::send(std::move(request));
    const std::optional<QJsonObject> object = HttpClient::parseObject(response);
    result.error = response.error;
    if (!object)
        co_return result;

    const QString trimmed = trimSlashes(path);
    const bool topLevel = trimmed.isEmpty() || trimmed == QLatin1String("root");
    const QJsonArray jobs = HttpClient::arrayField(*object, QStringLiteral("jobs"));
    for (const QJsonValue& value : jobs) {
        const QJsonObject job = value.toObject();
        const std::optional<QString> name = HttpClient::stringField(job, QStringLiteral("name"));
        if (!name)
            continue;
        JenkinsItem item;
        item.name = *name;
        item.path = topLevel ? *name : trimmed + QLatin1Char('/') + *name;
        item.isFolder = isFolderClass(job);
        const QString color = HttpClient::stringField(job, QStringLiteral("color")).value_or(QString());
        item.status = statusForColor(color, item.isFolder);
        item.weather = weatherForColor(color, item.isFolder);
        const QJsonObject lastSuccess = HttpClient::objectField(job, QStringLiteral("lastSuccessfulBuild"));
        if (const auto number = HttpClient::integerField(lastSuccess, QStringLiteral("number")))
            item.lastSuccess = QStringLiteral("#%1").arg(*number);
        if (const auto duration = HttpClient::integerField(lastSuccess, QStringLiteral("duration")))
            item.duration = QStringLiteral("%1s").arg(*duration / 1000);
        const QJsonObject lastFailure = HttpClient::objectField(job, QStringLiteral("lastFailedBuild"));
        if (const auto number = HttpClient::integerField(lastFailure, QStringLiteral("number")))
            item.lastFailure = QStringLiteral("#%1").arg(*number);
        item.url = HttpClient::stringField(job, QStringLiteral("url"));
        result.value.append(item);
    }
    co_return result;
}

QCoro::Task<std::optional<JenkinsJobDetail>> NativeJenkinsService::getJobDetails(QString jobPath)
{
    co_return valueOf(co_await getJobDetailsDetailed(std::move(jobPath)));
}

QCoro::Task<Result<std::optional<JenkinsJobDetail>>> NativeJenkinsService::getJobDetailsDetailed(QString jobPath)
{
    Result<std::optional<JenkinsJobDetail>> result;
    const std::optional<QString> jobUrl = buildJobPathUrl(jobPath);
    if (!jobUrl || jobUrl->isEmpty()) {
        result.error = ServiceError::invalidUrl(QStringLiteral("job path"));
        co_return result;
    }
    Request request = makeRequest(jobBase(*jobUrl) + QStringLiteral("/api/json"));
    request.headers.append({QByteArrayLiteral("Accept"), QByteArrayLiteral("application/json")});
    HttpClient::Response response = co_await HttpClient::send(std::move(request));
    const std::optional<QJsonObject> object = HttpClient::parseObject(response);
    result.error = response.error;
    if (!object)
        co_return result;

    JenkinsJobDetail detail;
    detail.name = HttpClient::stringField(*object, QStringLiteral("name")).value_or(jobPath);
    detail.path = jobPath;
    detail.isFolder = isFolderClass(*object);
    detail.buildable = HttpClient::boolField(*object, QStringLiteral("buildable")).value_or(false);
    const QJsonArray properties = HttpClient::arrayField(*object, QStringLiteral("property"));
    for (const QJsonValue& propertyValue : properties) {
        const QJsonArray definitions =
            HttpClient::arrayField(propertyValue.toObject(), QStringLiteral("parameterDefinitions"));
        for (const QJsonValue& definitionValue : definitions) {
            const QJsonObject definition = definitionValue.toObject();
            const std::optional<QString> name = HttpClient::stringField(definition, QStringLiteral("name"));
            if (!name)
                continue;
            JenkinsParameterDef parameter;
            parameter.name = *name;
            parameter.type = HttpClient::stringField(definition, QStringLiteral("type"))
                                 .value_or(QStringLiteral("StringParameterDefinition"));
            parameter.description =
                HttpClient::stringField(definition, QStringLiteral("description")).value_or(QString());
            parameter.defaultValue =
                HttpClient::stringField(HttpClient::objectField(definition, QStringLiteral("defaultParameterValue")),
                                        QStringLiteral("value"))
                    .value_or(QString());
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
            detail.parameters.append(parameter);
        }
    }
    const QJsonArray builds = HttpClient::arrayField(*object, QStringLiteral("builds"));
    for (const QJsonValue& build : builds) {
        if (const auto number = HttpClient::integerField(build.toObject(), QStringLiteral("number")))
            detail.recentBuilds.append(*number);
    }
    result.value = detail;
    co_return result;
}

QCoro::Task<std::optional<NativeJenkinsService::Crumb>> NativeJenkinsService::getCrumb()
{
    HttpClient::Response response =
        co_await HttpClient::send(makeRequest(baseUrl() + QStringLiteral("/crumbIssuer/api/json")));
    if (!response.ok())
        co_return std::nullopt;
    const std::optional<QJsonObject> object = HttpClient::parseObject(response);
    if (!object)
        co_return std::nullopt;
    const std::optional<QString> crumb = HttpClient::stringField(*object, QStringLiteral("crumb"));
    if (!crumb)
        co_return std::nullopt;
    co_return Crumb{
        HttpClient::stringField(*object, QStringLiteral("crumbRequestField")).value_or(QStringLiteral("Jenkins-Crumb")),
        *crumb};
}

QCoro::Task<NativeJenkinsService::TriggerResult> NativeJenkinsService::triggerBuild(QString jobPath,
                                                                                    QMap<QString, QString> params)
{
    co_return valueOf(co_await triggerBuildDetailed(std::move(jobPath), std::move(params)));
}

QCoro::Task<Result<NativeJenkinsService::TriggerResult>>
NativeJenkinsService::triggerBuildDetailed(QString jobPath, QMap<QString, QString> params)
{
    Result<TriggerResult> result;
    const std::optional<QString> jobUrl = buildJobPathUrl(jobPath);
    if (!jobUrl || jobUrl->isEmpty()) {
        result.error = ServiceError::invalidUrl(QStringLiteral("job path"));
        co_return result;
    }
    QString url = jobBase(*jobUrl) + QLatin1Char('/');
    if (params.isEmpty()) {
        url += QStringLiteral("build");
    } else {
        QStringList items;
        for (auto it = params.cbegin(); it != params.cend(); ++it)
            items << HttpClient::queryComponent(it.key()) + QLatin1Char('=') + HttpClient::queryComponent(it.value());
        url += QStringLiteral("buildWithParameters?") + items.join(QLatin1Char('&'));
    }
    Request request = makeRequest(url);
    request.method = QByteArrayLiteral("POST");
    // Checked before the crumb fetch so a request that cannot be sent causes no traffic at all.
    if (!HttpClient::hasCredentials(request.user, request.secret)) {
        result.error = ServiceError::noCredentials();
        co_return result;
    }
    if (!HttpClient::parseUrl(url)) {
        result.error = ServiceError::invalidUrl();
        co_return result;
    }
    // A failed crumb fetch does not stop the trigger (API tokens are exempt from the check).
    if (const std::optional<Crumb> crumb = co_await getCrumb())
        request.headers.append({crumb->header.toUtf8(), crumb->crumb.toUtf8()});

    HttpClient::Response response = co_await HttpClient::send(std::move(request));
    result.error = response.error;
    if (!response.ok())
        co_return result;
    result.value.queued = true;
    result.value.queueId = queueIdFromLocation(QString::fromUtf8(response.header(QByteArrayLiteral("Location"))));
    co_return result;
}

QCoro::Task<NativeJenkinsService::QueueStatus> NativeJenkinsService::getQueueStatus(QString queueId)
{
    co_return valueOf(co_await getQueueStatusDetailed(std::move(queueId)));
}

QCoro::Task<Result<NativeJenkinsService::QueueStatus>> NativeJenkinsService::getQueueStatusDetailed(QString queueId)
{
    Result<QueueStatus> result;
    const std::optional<QString> segment = HttpClient::pathSegment(queueId);
    if (!segment) {
        result.error = ServiceError::invalidUrl(QStringLiteral("queue identifier"));
        co_return result;
    }
    HttpClient::Response response = co_await HttpClient::send(
        makeRequest(baseUrl() + QStringLiteral("/queue/item/") + *segment + QStringLiteral("/api/json")));
    const std::optional<QJsonObject> object = HttpClient::parseObject(response);
    result.error = response.error;
    if (!object)
        co_return result;
    result.value.cancelled = HttpClient::boolField(*object, QStringLiteral("cancelled")).value_or(false);
    const QJsonValue executable = object->value(QStringLiteral("executable"));
    if (executable.isObject()) {
        if (const auto number = HttpClient::integerField(executable.toObject(), QStringLiteral("number"))) {
            result.value.building = true;
            result.value.buildNumber = number;
            co_return result;
        }
    }
    if (object->contains(QStringLiteral("why")))
        result.value.why = HttpClient::stringField(*object, QStringLiteral("why"));
    co_return result;
}

QCoro::Task<NativeJenkinsService::ConsoleResult> NativeJenkinsService::getBuildConsole(QString jobPath,
                                                                                       qint64 buildNumber)
{
    co_return valueOf(co_await getBuildConsoleDetailed(std::move(jobPath), buildNumber));
}

QCoro::Task<Result<NativeJenkinsService::ConsoleResult>>
NativeJenkinsService::getBuildConsoleDetailed(QString jobPath, qint64 buildNumber)
{
    Result<ConsoleResult> result;
    const std::optional<QString> jobUrl = buildJobPathUrl(jobPath);
    const QString buildBase = jobUrl ? jobBase(*jobUrl) + QLatin1Char('/') + QString::number(buildNumber) : QString();
    Request consoleRequest = makeRequest(buildBase + QStringLiteral("/consoleText"));
    Request stateRequest = makeRequest(buildBase + QStringLiteral("/api/json?tree=building,result"));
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
    result.error = console.error;
    if (state.status != 0) {
        QJsonParseError parseError;
        const QJsonObject object = QJsonDocument::fromJson(state.body, &parseError).object();
        result.value.building = HttpClient::boolField(object, QStringLiteral("building")).value_or(false);
        result.value.result = HttpClient::stringField(object, QStringLiteral("result"));
    }
    if (result.error.ok())
        result.error = state.error;
    co_return result;
}

QCoro::Task<std::optional<NativeJenkinsService::BuildStatus>> NativeJenkinsService::getBuildStatus(QString jobPath,
                                                                                                   qint64 buildNumber)
{
    co_return valueOf(co_await getBuildStatusDetailed(std::move(jobPath), buildNumber));
}

QCoro::Task<Result<std::optional<NativeJenkinsService::BuildStatus>>>
NativeJenkinsService::getBuildStatusDetailed(QString jobPath, qint64 buildNumber)
{
    Result<std::optional<BuildStatus>> result;
    const std::optional<QString> jobUrl = buildJobPathUrl(jobPath);
    if (!jobUrl || jobUrl->isEmpty()) {
        result.error = ServiceError::invalidUrl(QStringLiteral("job path"));
        co_return result;
    }
    HttpClient::Response response =
        co_await HttpClient::send(makeRequest(jobBase(*jobUrl) + QLatin1Char('/') + QString::number(buildNumber) +
                                              QStringLiteral("/api/json?tree=building,result")));
    const std::optional<QJsonObject> object = HttpClient::parseObject(response);
    result.error = response.error;
    if (!object)
        co_return result;
    result.value = BuildStatus{HttpClient::boolField(*object, QStringLiteral("building")).value_or(false),
                               HttpClient::stringField(*object, QStringLiteral("result"))};
    co_return result;
}

QCoro::Task<std::optional<qint64>> NativeJenkinsService::findBuildByQueueId(QString jobPath, QString queueId)
{
    co_return valueOf(co_await findBuildByQueueIdDetailed(std::move(jobPath), std::move(queueId)));
}

QCoro::Task<Result<std::optional<qint64>>> NativeJenkinsService::findBuildByQueueIdDetailed(QString jobPath,
                                                                                            QString queueId)
{
    Result<std::optional<qint64>> result;
    const std::optional<QString> jobUrl = buildJobPathUrl(jobPath);
    if (!jobUrl || jobUrl->isEmpty()) {
        result.error = ServiceError::invalidUrl(QStringLiteral("job path"));
        co_return result;
    }
    HttpClient::Response response = co_await HttpClient::send(
        makeRequest(jobBase(*jobUrl) + QStringLiteral("/api/json?tree=builds[number,queueId]")));
    const std::optional<QJsonObject> object = HttpClient::parseObject(response);
    result.error = response.error;
    if (!object)
        co_return result;
    const QJsonArray builds = HttpClient::arrayField(*object, QStringLiteral("builds"));
    for (const QJsonValue& value : builds) {
        const QJsonObject build = value.toObject();
        const std::optional<qint64> buildQueueId = HttpClient::integerField(build, QStringLiteral("queueId"));
        const std::optional<qint64> number = HttpClient::integerField(build, QStringLiteral("number"));
        if (buildQueueId && number && QString::number(*buildQueueId) == queueId) {
            result.value = number;
            break;
        }
    }
    co_return result;
}

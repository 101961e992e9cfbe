#pragma once

#include "connectors/ServiceError.h"
#include "model/JenkinsItem.h"
#include "model/JenkinsJobDetail.h"

#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

// Client of the Jenkins JSON API. Stateless: address and credentials are read from the
// settings store at every call. See HttpClient.h for the plain / ...Detailed pattern.
class NativeJenkinsService
{
public:
    struct PingResult
    {
        bool ok = false;
        qint64 latencyMs = 0;
    };
    struct TriggerResult
    {
        bool queued = false;
        std::optional<QString> queueId;
    };
    struct QueueStatus
    {
        bool building = false;
        std::optional<qint64> buildNumber;
        std::optional<QString> why;
        bool cancelled = false;
    };
    struct ConsoleResult
    {
        QString text;
        bool building = false;
        std::optional<QString> result;
    };
    struct BuildStatus
    {
        bool building = false;
        std::optional<QString> result;
    };
    struct Crumb
    {
        QString header;
        QString crumb;
    };

    static NativeJenkinsService& shared();

    QCoro::Task<PingResult> ping();
    QCoro::Task<Result<PingResult>> pingDetailed();

    QCoro::Task<QList<JenkinsItem>> getItemsAtPath(QString path);
    QCoro::Task<Result<QList<JenkinsItem>>> getItemsAtPathDetailed(QString path);

    QCoro::Task<std::optional<JenkinsJobDetail>> getJobDetails(QString jobPath);
    QCoro::Task<Result<std::optional<JenkinsJobDetail>>> getJobDetailsDetailed(QString jobPath);

    QCoro::Task<TriggerResult> triggerBuild(QString jobPath, QMap<QString, QString> params);
    QCoro::Task<Result<TriggerResult>> triggerBuildDetailed(QString jobPath, QMap<QString, QString> params);

    QCoro::Task<QueueStatus> getQueueStatus(QString queueId);
    QCoro::Task<Result<QueueStatus>> getQueueStatusDetailed(QString queueId);

    QCoro::Task<ConsoleResult> getBuildConsole(QString jobPath, qint64 buildNumber);
    QCoro::Task<Result<ConsoleResult>> getBuildConsoleDetailed(QString jobPath, qint64 buildNumber);

    // The state of one build (api/json?tree=building,result).
    QCoro::Task<std::optional<BuildStatus>> getBuildStatus(QString jobPath, qint64 buildNumber);
    QCoro::Task<Result<std::optional<BuildStatus>>> getBuildStatusDetailed(QString jobPath, qint64 buildNumber);

    // The build a queue item became, from the job's build list: the fallback once Jenkins has
    // forgotten the queue item (it keeps left items for five minutes only).
    QCoro::Task<std::optional<qint64>> findBuildByQueueId(QString jobPath, QString queueId);
    QCoro::Task<Result<std::optional<qint64>>> findBuildByQueueIdDetailed(QString jobPath, QString queueId);

    QCoro::Task<std::optional<Crumb>> getCrumb();

    // Job path to URL path: "" for the top level, nothing when a piece is "." or "..".
    static std::optional<QString> buildJobPathUrl(const QString& jobPath);
    // The queue identifier named by a Location header, if any.
    static std::optional<QString> queueIdFromLocation(const QString& location);
    // Colour and class to the product's status and weather texts.
    static QString statusForColor(const QString& color, bool isFolder);
    static QString weatherForColor(const QString& color, bool isFolder);

private:
    NativeJenkinsService() = default;
};

#pragma once

#include "connectors/ServiceError.h"
#include "model/JenkinsItem.h"
#include "model/JenkinsJobDetail.h"
#include "model/TeamDeployment.h"

#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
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
        // Jenkins merged the trigger into an identical item already queued (200, or 303 before
        // mid-2024): the queue id is that item's.
        bool merged = false;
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
    // What a job is doing right now: its waiting queue item and its newest build.
    struct JobActivity
    {
        bool inQueue = false;
        std::optional<QString> queueId;
        std::optional<qint64> lastBuildNumber;
    };
    // The last lines of a build's console, read with bounded memory whatever its size.
    struct ConsoleTail
    {
        QStringList lines;
        qint64 totalBytes = 0; // the whole console's size
        bool cut = false;      // the first line is the end of a longer one
    };

    // One read of a build's log through logText/progressiveText: the text from an offset on.
    struct ConsoleChunk
    {
        QByteArray bytes;         // the text from `start` on, or its last `keepBytes` bytes when longer
        qint64 receivedBytes = 0; // every byte of the answer, kept or not
        qint64 start = 0;         // where in the log the answer begins
        bool startsOnLine = true; // `start` is the beginning of a line (only a tail can begin inside one)
        qint64 nextStart = 0;     // X-Text-Size: where the next read starts
        bool moreData = false;    // X-More-Data: the build is still writing its log
        bool cut() const { return receivedBytes > bytes.size(); }
    };

    // The most bytes a console tail keeps while the console streams in.
    static constexpr qint64 consoleTailBytes = 64 * 1024;
    // How long one read of a build's log may take in all: a long log streams for a while.
    static constexpr std::chrono::seconds consoleReadTimeout{300};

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
    QCoro::Task<Result<QueueStatus>> getQueueStatusDetailed(QString queueId,
                                                            std::chrono::seconds timeout = std::chrono::seconds(60));

    QCoro::Task<ConsoleResult> getBuildConsole(QString jobPath, qint64 buildNumber);
    QCoro::Task<Result<ConsoleResult>> getBuildConsoleDetailed(QString jobPath, qint64 buildNumber);

    // The last `maxLines` lines of a build's console (consoleText, streamed; at most
    // consoleTailBytes kept). A failed request gives no lines and the reason.
    QCoro::Task<Result<ConsoleTail>> getBuildConsoleTail(QString jobPath, qint64 buildNumber, int maxLines);

    // A build's log from byte `start` on (logText/progressiveText?start=N), streamed: at most the
    // last `keepBytes` bytes of it are kept, whatever its size. `onProgress` is told the bytes
    // received so far while they arrive. The answer's X-Text-Size is where the next read starts
    // and X-More-Data says the build is still running; an answer without X-Text-Size (a sign-on
    // page, say) is Malformed. Jenkins reads a `start` past the end as 0.
    QCoro::Task<Result<ConsoleChunk>> getProgressiveConsole(QString jobPath, qint64 buildNumber, qint64 start,
                                                            qint64 keepBytes,
                                                            std::function<void(qint64)> onProgress = {});
    // The end of a build's log: at most its last `tailBytes` bytes, and where the next read
    // starts. Jenkins 2.534 and later stream a progressiveText answer asked with "Accept:
    // multipart/form-data" and read a negative `start` there as "this many bytes before the end",
    // moved on to the next line start when one lies within them (the text part, then a JSON part
    // with `start`, `end` and `completed`). An older Jenkins answers the plain way: with an error
    // status, which is followed by a read of the whole log from its start, or with the whole log
    // (it reads the negative start as 0), which is that read already. Either way at most
    // `tailBytes` bytes are kept. A failed connection is not tried again. `onProgress` as for
    // getProgressiveConsole.
    QCoro::Task<Result<ConsoleChunk>> getProgressiveConsoleTail(QString jobPath, qint64 buildNumber, qint64 tailBytes,
                                                                std::function<void(qint64)> onProgress = {});
    // The most the multipart framing of a tail adds to the text it carries: part headers, the
    // JSON part and the delimiters.
    static constexpr qint64 consoleTailFramingBytes = 64 * 1024;
    // The address of a build's whole log as plain text (consoleText), for the browser; empty when
    // the job path or the configured address cannot make one.
    QString consoleTextUrl(const QString& jobPath, qint64 buildNumber) const;

    // The state of one build (api/json?tree=building,result).
    QCoro::Task<std::optional<BuildStatus>> getBuildStatus(QString jobPath, qint64 buildNumber);
    QCoro::Task<Result<std::optional<BuildStatus>>>
    getBuildStatusDetailed(QString jobPath, qint64 buildNumber,
                           std::chrono::seconds timeout = std::chrono::seconds(60));

    // The build a queue item became, from the job's build list: the fallback once Jenkins has
    // forgotten the queue item (it keeps left items for five minutes only).
    QCoro::Task<std::optional<qint64>> findBuildByQueueId(QString jobPath, QString queueId);
    QCoro::Task<Result<std::optional<qint64>>>
    findBuildByQueueIdDetailed(QString jobPath, QString queueId,
                               std::chrono::seconds timeout = std::chrono::seconds(60));

    // The job's waiting queue item and newest build (api/json?tree=inQueue,queueItem[id],lastBuild[number]).
    QCoro::Task<Result<JobActivity>> getJobActivityDetailed(QString jobPath,
                                                            std::chrono::seconds timeout = std::chrono::seconds(60));

    // The job's newest builds (at most recentBuildsLimit) with their parameters, causes and Git
    // data, in one request, newest first; TeamDeployment reads them as deployments.
    QCoro::Task<Result<QList<TeamDeployment::Build>>>
    getRecentBuildsDetailed(QString jobPath, std::chrono::seconds timeout = std::chrono::seconds(60));
    static constexpr int recentBuildsLimit = 50;

    QCoro::Task<std::optional<Crumb>> getCrumb();

    // Job path to URL path: "" for the top level, nothing when a piece is "." or "..".
    static std::optional<QString> buildJobPathUrl(const QString& jobPath);
    // The queue identifier named by a Location header, if any, whatever host the header names:
    // the item is polled through the configured base address, never through the header.
    static std::optional<QString> queueIdFromLocation(const QString& location);
    // Colour and class to the product's status and weather texts.
    static QString statusForColor(const QString& color, bool isFolder);
    static QString weatherForColor(const QString& color, bool isFolder);

private:
    NativeJenkinsService() = default;
};

#pragma once

#include "ServiceSandbox.h"

#include <QAbstractHttpServer>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QPointer>
#include <QRegularExpression>
#include <QStringList>
#include <QUrlQuery>

#include <functional>
#include <optional>

class QTcpSocket;
class SandboxUpdateFeed;

// What a route answers.
struct SandboxReply
{
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray contentType = QByteArrayLiteral("application/json;charset=utf-8");
    QByteArray body;
    // Instead of `body`: the body's next piece at each call, empty once it has all been given. Sent
    // in chunks as the client takes them, so a body of any size is never held whole.
    std::function<QByteArray()> stream;

    void addHeader(const QByteArray& name, const QByteArray& value) { headers.append(qMakePair(name, value)); }

    static SandboxReply json(int status, const QJsonObject& object);
    static SandboxReply text(int status, const QByteArray& text, const QByteArray& type = "text/plain;charset=UTF-8");
};

// A parsed incoming request handed to the service emulators.
struct SandboxCall
{
    SandboxRequest logged;
    QStringList segments; // decoded path segments after the service prefix
    QUrlQuery query;
    QUrlQuery form; // an application/x-www-form-urlencoded body's fields
    QString user;
    QString secret;
    bool hasAuth = false;

    // A request parameter as Jenkins (Stapler) reads it: from the query, else from a form body.
    QString param(const QString& name) const;
    bool hasParam(const QString& name) const { return query.hasQueryItem(name) || form.hasQueryItem(name); }
};

// ---- data of the emulated services ----

struct SbParameter
{
    QString type; // "StringParameterDefinition", ...
    QString name;
    QString description;
    QJsonValue defaultValue;
    QStringList choices;
};

// A build's log: a few fixed lines, then `count` generated lines of `lineLength` bytes each ("\n"
// included), then a few closing lines. Generated lines are made when read, so a log of hundreds
// of megabytes costs nothing until a client streams it.
struct SbLog
{
    QByteArray head;
    qint64 count = 0; // generated lines written so far
    qint64 total = 0; // generated lines the finished log holds (their numbering's "of N")
    int lineLength = 100;
    QByteArray tail;

    qint64 size() const { return head.size() + count * lineLength + tail.size(); }
    // Bytes [from, from + length) of the log.
    QByteArray slice(qint64 from, qint64 length) const;
    // Where the `lines`-th line after `from` ends (just past its "\n"), or the end of the log.
    qint64 endAfterLines(qint64 from, qint64 lines) const;
};

// Who started a build: a user (Cause$UserIdCause), or a remote host through a build token when
// `userId` is empty (Cause$RemoteCause).
struct SbCause
{
    QString userId;
    QString userName;
    QString remoteAddress = QStringLiteral("127.0.0.1");

    QString shortDescription() const;
};

struct SbBuild
{
    qint64 number = 0;
    qint64 queueId = 0;
    qint64 startedMs = 0;
    qint64 durationMs = 0;
    QString result;
    bool aborted = false;
    // Its ParametersAction: none when `params` is empty (a job not parameterised at the time).
    QMap<QString, QString> params;
    SbCause cause;
    // The Git plugin's BuildData: the commit checked out and the repository it came from; none
    // when `revision` is empty.
    QString revision;
    QString remoteUrl;
};

struct SbJob
{
    QString name;
    QString path;
    bool folder = false;
    QString cls;
    QString fixedColor; // shown until the sandbox runs a build of the job
    bool disabled = false;
    QString buildResult;        // the result of its new builds; empty: the server-wide one
    QStringList failureOutput;  // console lines a failed build of the job ends with
    qint64 progressLines = 0;   // generated progress lines its builds write, spread over their run
    qint64 buildDurationMs = 0; // how long its builds run; 0: the server-wide duration
    bool serviceHealthy = true; // whether the service the job deploys answers its health check
    QList<SbParameter> parameters;
    QList<SbBuild> builds; // oldest first
    QStringList children;  // full paths
};

struct SbQueueItem
{
    qint64 id = 0;
    QString jobPath;
    QMap<QString, QString> params;
    QString user; // who triggered it
    int polls = 0;
    qint64 createdMs = 0;
    bool cancelled = false;
    std::optional<qint64> buildNumber;
};

struct SbCommit
{
    QString hash;
    QString message;
    QString authorRaw;
    QString authorDisplay; // empty: no Bitbucket user mapped
    QString date;
};

struct SbTag
{
    QString name;
    int commit = -1; // index into the commits, -1: no target
    QString message; // empty: lightweight
    QString date;
};

struct SbPullRequest
{
    qint64 id = 0;
    QString title;
    QString author;
    QString source;
    QString destination;
};

struct SbRepo
{
    QString slug;
    QString name;
    QString projectKey;  // empty: no project
    QString projectName; // empty: project without a name
    QString mainBranch;
    QString updatedOn;
    QList<SbCommit> commits;             // newest first
    QList<QPair<QString, int>> branches; // name, commit index
    QList<SbTag> tags;
    QList<SbPullRequest> pullRequests;
    QMap<QString, QJsonObject> statuses; // "hash|key"
};

struct SbIssue
{
    QString id;
    QString key;
    QString project;
    QString summary;
    QString status;
    QString priority; // empty: null
    QString assignee; // empty: null
    QString reporter;
    QString issueType;
    qint64 updated = 0;
    QList<QJsonObject> comments;
};

struct SbProject
{
    QString id;
    QString key;
    QString name;
    QString type;
};

class SandboxServer : public QAbstractHttpServer
{
    Q_OBJECT

public:
    explicit SandboxServer(QObject* parent = nullptr);

    QString origin() const { return m_origin; }
    void setOrigin(const QString& origin) { m_origin = origin; }

    // The requests it was sent, oldest first: the newest `maxLoggedRequests` only, so a sandbox
    // left running (or fuzzed) does not grow without end.
    static constexpr qsizetype maxLoggedRequests = 10000;
    QList<SandboxRequest> log;
    void logRequest(const SandboxRequest& request);
    QList<QPair<QRegularExpression, SandboxFault>> faults;

    // Jenkins
    QHash<QString, SbJob> jobs; // "" is the root
    QMap<qint64, SbQueueItem> queue;
    qint64 nextQueueId = 4711;
    int queuePollsBeforeStart = 1;
    qint64 queueDelayMs = 0;
    qint64 buildDurationMs = 2000;
    QString buildResult = QStringLiteral("SUCCESS");
    bool crumbIssuer = true;
    QString locationOrigin;        // the origin Location headers name; empty: the server's own
    bool preparedAnswers = false;  // answers a repeated GET from memory (benchmarks)
    QByteArray consoleOverride;    // served as every build's console when set
    qint64 consoleBytes = 0;       // when above 0, every build's log is a generated one of about this size
    bool consoleTail = true;       // progressiveText streams on "Accept: multipart/form-data" (2.534 and later)
    qint64 quietPeriodMs = 5000;   // a queued item starts its build by itself after this; 0: never by itself
    int mergedTriggerStatus = 200; // buildWithParameters' answer when it merges into a waiting item

    // Bitbucket
    QList<SbRepo> repos; // most recently updated first

    // Jira
    QList<SbProject> projects;
    QList<SbIssue> issues;

    // The release channel under /updates (owned by ServiceSandbox).
    SandboxUpdateFeed* updateFeed = nullptr;

    qint64 nowMs() const { return m_clock.elapsed(); }
    // Wall-clock epoch milliseconds of a moment given in nowMs() terms, as Jenkins reports times.
    qint64 epochMs(qint64 atMs) const { return m_epochBaseMs + atMs; }

    void seed();
    void seedScale();
    void generateRepositories(int count, int projectCount, bool keepPresets);

    SbRepo* findRepo(const QString& slug);
    SbIssue* findIssue(const QString& key);
    bool buildRunning(const SbBuild& build) const;
    QString buildResultText(const SbBuild& build) const; // empty while running
    void addJob(const QString& path, const QString& cls, const QString& color = {});

    // The status line and headers, without the length and the blank line that ends them.
    static QByteArray replyHead(const SandboxReply& reply);
    // A whole answer with its length (not for streamed ones).
    static QByteArray encodeReply(const SandboxReply& reply);

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    SandboxReply route(SandboxCall& call, const QString& service);
    SandboxReply jenkins(SandboxCall& call);
    SandboxReply jenkinsRoute(SandboxCall& call);
    SandboxReply bitbucket(SandboxCall& call);
    SandboxReply jira(SandboxCall& call);
    SandboxReply faultReply(const SandboxFault& fault, const QString& service) const;
    static SandboxReply healthReply(bool healthy);
    void writeReply(QPointer<QTcpSocket> socket, const SandboxReply& reply, bool truncated);

    // Jenkins helpers
    SandboxReply jenkinsListing(const SbJob& folder, bool root, const QUrlQuery& query);
    SandboxReply jenkinsJob(const SbJob& job, const QUrlQuery& query);
    SandboxReply jenkinsTrigger(SandboxCall& call, SbJob& job, bool withParameters);
    SandboxReply jenkinsQueueItem(qint64 id);
    SandboxReply jenkinsBuild(SbJob& job, qint64 number, const QStringList& rest, const SandboxCall& call);
    QString jobUrl(const QString& path) const;
    QString jobColor(const SbJob& job) const;
    QJsonObject jobEntry(const SbJob& job) const;
    SbLog consoleLog(const SbJob& job, const SbBuild& build) const;
    // A build's actions as Jenkins lists them: parameters (typed as the job defines them),
    // causes and the Git plugin's data.
    QJsonArray buildActions(const SbJob& job, const SbBuild& build) const;
    // The Git plugin's record of a build: the commit its GIT_REF names in the repository the job
    // deploys (the repository named as the job) — a tag, a branch, or a commit's full or
    // abbreviated hash — and where it came from. Nothing when there is no such commit.
    void recordCheckout(const SbJob& job, SbBuild& build);
    void startBuild(SbQueueItem& item);
    // Starts the item's build once the quiet period has passed, whether anyone polls it or not.
    void scheduleQuietPeriod(qint64 queueId);
    // Starts the item's build once its time has come (a delay-driven queue).
    void advanceByTime(SbQueueItem& item);
    SbQueueItem* waitingItem(const QString& jobPath);
    QJsonObject queueItemJson(const SbQueueItem& item) const;
    QString queueLocation(qint64 id) const;

    // Jira helpers
    std::optional<QList<const SbIssue*>> evaluateJql(const QString& jql, QString* error) const;
    QJsonObject issueJson(const SbIssue& issue, const QJsonArray& fields) const;

    QString m_origin;
    QHash<QString, SandboxReply> m_prepared;
    QElapsedTimer m_clock;
    qint64 m_epochBaseMs = 0;
};

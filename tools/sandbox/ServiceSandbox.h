#pragma once

#include "SandboxFault.h"
#include "model/ServiceEndpoints.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

#include <chrono>
#include <memory>

class SandboxControl;
class SandboxServer;
class SandboxUpdateFeed;

// One request as the sandbox received it.
struct SandboxRequest
{
    QByteArray method;
    QString path;  // percent-encoded, as sent ("/jira/rest/api/3/issue/TBHS-340/transitions")
    QString query; // percent-encoded, without "?"
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    qint64 timeMs = 0; // when it arrived, in milliseconds since the epoch

    QByteArray header(const QByteArray& name) const;
    bool hasHeader(const QByteArray& name) const;
    QJsonObject json() const;
};

// Local emulator of the Jenkins, Bitbucket Cloud 2.0 and Jira Cloud v3 APIs on 127.0.0.1, for
// tests, demos and benchmarks. Lives on the thread that creates it.
class ServiceSandbox
{
public:
    ServiceSandbox();
    ~ServiceSandbox();
    ServiceSandbox(const ServiceSandbox&) = delete;
    ServiceSandbox& operator=(const ServiceSandbox&) = delete;

    // Listens on 127.0.0.1; port 0 picks a free port.
    bool start(quint16 port = 0);
    quint16 port() const;

    QString jenkinsBaseUrl() const;   // http://127.0.0.1:<port>/jenkins
    QString bitbucketBaseUrl() const; // http://127.0.0.1:<port>/bitbucket/2.0
    QString jiraBaseUrl() const;      // http://127.0.0.1:<port>/jira
    QString healthUrl() const;        // http://127.0.0.1:<port>/health, a deployed service's health
    QString unhealthyUrl() const;     // http://127.0.0.1:<port>/health/degraded, answering 503
    // The health address of the service a seeded job deploys: <healthUrl()>/job/<job path>. It
    // answers 503 for the one whose database is down (norvik-labor/norvik-labor-uat/norvik-labor-web),
    // 200 for the others, 404 for a path that is no job.
    QString healthUrlForJob(const QString& jobPath) const;

    // Accepted credentials. Jenkins also accepts jenkinsPassword(), which needs a crumb.
    static QString workspace();
    static QString jenkinsUser();
    static QString jenkinsApiToken();
    static QString jenkinsPassword();
    static QString bitbucketUsername();
    static QString bitbucketPassword();
    static QString jiraEmail();
    static QString jiraApiToken();

    // The release channel: a signed feed and the archive it names (SandboxUpdateFeed), at
    // updateFeedUrl() once a release is published.
    SandboxUpdateFeed& updateFeed();
    QString updateFeedUrl() const; // http://127.0.0.1:<port>/updates/feed.json

    // The addresses above with the accepted accounts, as velm-sandbox announces them (tests point
    // a settings store at them through SandboxSettings).
    ServiceEndpoints endpoints() const;

    // Request log.
    QList<SandboxRequest> requests() const;
    QList<SandboxRequest> requestsMatching(const QString& pathPattern) const;
    void clearRequests();

    // Faults, matched by a regular expression on the request path; the first match applies.
    void setFault(const QString& pathPattern, const SandboxFault& fault);
    void clearFaults();

    // A second listener on 127.0.0.1 (port 0 picks a free one) through which another process sets
    // and clears faults and reads the request log as JSON (SandboxControl).
    bool startControl(quint16 port = 0);
    QString controlUrl() const; // http://127.0.0.1:<port>; empty before startControl()

    // Jenkins lifecycle knobs.
    void setQueuePollsBeforeStart(int polls);                       // waiting answers before the item becomes a build
    void setQueueDelayBeforeStart(std::chrono::milliseconds delay); // or a time; 0 = polls only
    void setBuildDuration(std::chrono::milliseconds duration);
    // How long a queued item waits before its build starts by itself, polled or not, as Jenkins'
    // quiet period (5 s unless set); 0 leaves the start to the polls and the delay above.
    void setQuietPeriod(std::chrono::milliseconds period);
    // A job's own build duration and the generated progress lines its builds write over it.
    void setJobBuildDuration(const QString& jobPath, std::chrono::milliseconds duration);
    void setJobConsoleLines(const QString& jobPath, qint64 lines);
    // Every build's log from now on is a generated one of about `bytes` (0 restores the usual
    // ones): numbered lines of 100 bytes, made as they are read, so a log of hundreds of
    // megabytes is served without being held.
    void setBuildConsoleSize(qint64 bytes);
    void setBuildResult(const QString& result); // "SUCCESS", "FAILURE", ...; jobs with their own keep it
    void setJobBuildResult(const QString& jobPath, const QString& result);
    // Replaces a job's parameters with string parameters of these names (none: not parameterised).
    void setJobParameters(const QString& jobPath, const QStringList& names);
    // Every build's consoleText from now on (a null array restores the generated one).
    void setBuildConsole(const QByteArray& text);
    // Whether progressiveText answers as Jenkins 2.534 and later do (the default): streamed as
    // multipart/form-data when asked so, a negative start there reading that many bytes before
    // the end. Off, it answers as an older Jenkins: always plain, a negative start read as 0.
    void setConsoleTailSupported(bool supported);
    void setCrumbIssuerEnabled(bool enabled);
    // The origin Location headers name (as behind a TLS proxy); empty restores the server's own.
    void setLocationOrigin(const QString& origin);
    // What buildWithParameters answers when it merges a trigger into an identical waiting item:
    // 200 (today's Jenkins, the default), 303 (before mid-2024) or 201 (before 2.308).
    void setMergedTriggerStatus(int status);
    // Benchmarks: a GET answered once is answered again from memory, so the sandbox's own work
    // does not hide the client's. Only for data that does not change meanwhile.
    void setPreparedAnswers(bool prepared);
    bool cancelQueueItem(qint64 queueId);

    // Inspection for assertions.
    QString jiraIssueStatus(const QString& issueKey) const;
    QList<QJsonObject> jiraComments(const QString& issueKey) const;
    QList<QJsonObject> commitStatuses(const QString& repoSlug, const QString& hash) const;

    // Data sets: the seeded one is loaded at construction. It holds every repository, job and issue
    // the built-in presets, the workflow's sample targets and the palette name; the payment
    // gateway's builds fail in their tests, and the Norvik Labor web service answers its health
    // check with 503; tools/release-train takes a string, a choice, a boolean (true) and a text
    // parameter and its builds write 240 lines over 45 s. The Tavro Bank jobs' builds record who
    // deployed which ref to dev and uat (Marek Novak, Lena Kovacs; a failed attempt on uat newer
    // than what runs there; one recruitment build from before ENVIRONMENT), with the commit each
    // checked out; builds triggered here carry the triggering account. The scale set holds 600
    // repositories in 12 projects, 1,000 jobs in nested folders, one folder (scale/fleet) of 1,000
    // jobs, 500 issues in 10 projects and repositories with 100 branches; the named repositories,
    // jobs and issues of the seeded set stay.
    void loadScaleDataset();
    // Replaces the repositories with `count` generated ones in `projects` projects.
    void setGeneratedRepositories(int count, int projects);

private:
    std::unique_ptr<SandboxServer> m_server;
    std::unique_ptr<SandboxUpdateFeed> m_updateFeed;
    std::unique_ptr<SandboxControl> m_control;
};

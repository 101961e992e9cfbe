/*
 * Runs the local service emulator by owning three parts: a SandboxServer that answers the HTTP
 * APIs and keeps their state (request log, faults, jobs, queue, repositories, issues), a
 * SandboxUpdateFeed for the release channel, and, on demand, a SandboxControl listener. The
 * constructor gives the server a pointer to the feed, so /updates requests are answered from the
 * same feed that updateFeed() hands out. start() must succeed before the URL getters are useful,
 * because they all build on the server's origin, and start() sets that origin. Most setters write
 * straight into server fields, so they affect the next request the server answers. The per-job
 * setters do nothing when the job path is unknown.
 */
#include "ServiceSandbox.h"

#include "SandboxControl.h"
#include "SandboxServer.h"
#include "SandboxUpdateFeed.h"

#include <QTcpServer>

ServiceSandbox::ServiceSandbox()
    : m_server(std::make_unique<SandboxServer>())
    , m_updateFeed(std::make_unique<SandboxUpdateFeed>())
{
    // The server does not own the feed; it reads releases through this pointer while the feed
    // stays owned here.
    m_server->updateFeed = m_updateFeed.get();
}

ServiceSandbox::~ServiceSandbox() = default;

bool ServiceSandbox::start(quint16 port)
{
    // The listener is a child of the server, so it is destroyed with it; on a failed listen it is
    // deleted at once so no unbound listener stays attached.
    auto* tcp = new QTcpServer(m_server.get());
    if (!tcp->listen(QHostAddress::LocalHost, port)) {
        delete tcp;
        return false;
    }
    m_server->bind(tcp);
    m_server->setOrigin(QStringLiteral("http://127.0.0.1:%1").arg(tcp->serverPort()));
    // The feed keeps its own copy of the origin for the archive address it writes, so a later
    // change to the server's origin is not seen by the feed.
    m_updateFeed->setOrigin(m_server->origin());
    return true;
}

SandboxUpdateFeed& ServiceSandbox::updateFeed()
{
    return *m_updateFeed;
}

QString ServiceSandbox::updateFeedUrl() const
{
    return m_server->origin() + QStringLiteral("/updates/feed.json");
}

quint16 ServiceSandbox::port() const
{
    // Gives 0 when no listener is bound, that is before start() has succeeded; otherwise it is the
    // port of the first listener, the one start() bound.
    const QList<QTcpServer*> servers = m_server->servers();
    return servers.isEmpty() ? 0 : servers.first()->serverPort();
}

QString ServiceSandbox::jenkinsBaseUrl() const
{
    return m_server->origin() + QStringLiteral("/jenkins");
}
QString ServiceSandbox::bitbucketBaseUrl() const
{
    return m_server->origin() + QStringLiteral("/bitbucket/2.0");
}
QString ServiceSandbox::jiraBaseUrl() const
{
    return m_server->origin() + QStringLiteral("/jira");
}
QString ServiceSandbox::healthUrl() const
{
    return m_server->origin() + QStringLiteral("/health");
}
QString ServiceSandbox::unhealthyUrl() const
{
    return m_server->origin() + QStringLiteral("/health/degraded");
}
QString ServiceSandbox::healthUrlForJob(const QString& jobPath) const
{
    // Goes through a full endpoints() build so the job's health address has the same form as the
    // healthUrl it announces.
    return endpoints().healthUrlForJob(jobPath);
}

ServiceEndpoints ServiceSandbox::endpoints() const
{
    // The unhealthy address and the Jenkins password are left out; only the API token is announced
    // as Jenkins credentials.
    ServiceEndpoints endpoints;
    endpoints.jenkinsBaseUrl = jenkinsBaseUrl();
    endpoints.jenkinsUser = jenkinsUser();
    endpoints.jenkinsApiToken = jenkinsApiToken();
    endpoints.bitbucketBaseUrl = bitbucketBaseUrl();
    endpoints.bitbucketWorkspace = workspace();
    endpoints.bitbucketUsername = bitbucketUsername();
    endpoints.bitbucketPassword = bitbucketPassword();
    endpoints.jiraBaseUrl = jiraBaseUrl();
    endpoints.jiraEmail = jiraEmail();
    endpoints.jiraApiToken = jiraApiToken();
    endpoints.healthUrl = healthUrl();
    return endpoints;
}

// Throw-away accounts of the local emulator; they open nothing outside it.
QString ServiceSandbox::workspace()
{
    return QStringLiteral("q7lab");
}
QString ServiceSandbox::jenkinsUser()
{
    return QStringLiteral("velm-bot");
}
QString ServiceSandbox::jenkinsApiToken()
{
    return QStringLiteral("sandbox-jenkins-token");
}
QString ServiceSandbox::jenkinsPassword()
{
    return QStringLiteral("sandbox-jenkins-password");
}
QString ServiceSandbox::bitbucketUsername()
{
    return QStringLiteral("velm-bot");
}
QString ServiceSandbox::bitbucketPassword()
{
    return QStringLiteral("sandbox-bitbucket-password");
}
QString ServiceSandbox::jiraEmail()
{
    return QStringLiteral("operator@velm.test");
}
QString ServiceSandbox::jiraApiToken()
{
    return QStringLiteral("sandbox-jira-token");
}

QList<SandboxRequest> ServiceSandbox::requests() const
{
    // Returns a snapshot of the log; requests that arrive later do not show up in the returned
    // list.
    return m_server->log;
}

QList<SandboxRequest> ServiceSandbox::requestsMatching(const QString& pathPattern) const
{
    // The pattern is not anchored, so "/jira/" matches any path that contains it. It is matched
    // against the percent-encoded path, and an invalid pattern matches nothing.
    const QRegularExpression pattern(pathPattern);
    QList<SandboxRequest> matching;
    // std::as_const keeps the loop from detaching the implicitly shared log.
    for (const SandboxRequest& request : std::as_const(m_server->log)) {
        if (pattern.match(request.path).hasMatch())
            matching.append(request);
    }
    return matching;
}

void ServiceSandbox::clearRequests()
{
    m_server->log.clear();
}

void ServiceSandbox::setFault(const QString& pathPattern, const SandboxFault& fault)
{
    // Faults pile up in the order they are set. Because the first match applies, a later fault for
    // the same pattern stays hidden until clearFaults() is called.
    m_server->faults.append({QRegularExpression(pathPattern), fault});
}

void ServiceSandbox::clearFaults()
{
    m_server->faults.clear();
}

bool ServiceSandbox::startControl(quint16 port)
{
    // The control works on the same server, so the faults it sets and the log it reads are those
    // of the main listener.
    auto control = std::make_unique<SandboxControl>(*m_server);
    auto* tcp = new QTcpServer(control.get());
    // On failure, the unique_ptr deletes the control together with its child listener, and any
    // earlier m_control is kept.
    if (!tcp->listen(QHostAddress::LocalHost, port))
        return false;
    control->bind(tcp);
    // Stored only once the listen has succeeded; a second successful call replaces and destroys
    // the first control.
    m_control = std::move(control);
    return true;
}

QString ServiceSandbox::controlUrl() const
{
    // Empty until startControl() has succeeded.
    if (!m_control || m_control->servers().isEmpty())
        return {};
    return QStringLiteral("http://127.0.0.1:%1").arg(m_control->servers().first()->serverPort());
}

void ServiceSandbox::setQueuePollsBeforeStart(int polls)
{
    m_server->queuePollsBeforeStart = polls;
}
void ServiceSandbox::setQueueDelayBeforeStart(std::chrono::milliseconds delay)
{
    m_server->queueDelayMs = delay.count();
}
void ServiceSandbox::setBuildDuration(std::chrono::milliseconds duration)
{
    m_server->buildDurationMs = duration.count();
}
void ServiceSandbox::setQuietPeriod(std::chrono::milliseconds period)
{
    m_server->quietPeriodMs = period.count();
}
void ServiceSandbox::setJobBuildDuration(const QString& jobPath, std::chrono::milliseconds duration)
{
    if (const auto it = m_server->jobs.find(jobPath); it != m_server->jobs.end())
        it->buildDurationMs = duration.count();
}
void ServiceSandbox::setJobConsoleLines(const QString& jobPath, qint64 lines)
{
    if (const auto it = m_server->jobs.find(jobPath); it != m_server->jobs.end())
        it->progressLines = lines;
}
void ServiceSandbox::setBuildConsoleSize(qint64 bytes)
{
    m_server->consoleBytes = bytes;
}
void ServiceSandbox::setBuildResult(const QString& result)
{
    m_server->buildResult = result;
}
void ServiceSandbox::setJobBuildResult(const QString& jobPath, const QString& result)
{
    if (const auto it = m_server->jobs.find(jobPath); it != m_server->jobs.end())
        it->buildResult = result;
}
void ServiceSandbox::setJobParameters(const QString& jobPath, const QStringList& names)
{
    QList<SbParameter> parameters;
    for (const QString& name : names)
        parameters.append({QStringLiteral("StringParameterDefinition"), name, QString(), QString(), {}});
    if (const auto it = m_server->jobs.find(jobPath); it != m_server->jobs.end())
        it->parameters = parameters;
}
void ServiceSandbox::setBuildConsole(const QByteArray& text)
{
    m_server->consoleOverride = text;
}
void ServiceSandbox::setConsoleTailSupported(bool supported)
{
    m_server->consoleTail = supported;
}
void ServiceSandbox::setPreparedAnswers(bool prepared)
{
    m_server->preparedAnswers = prepared;
}
void ServiceSandbox::setCrumbIssuerEnabled(bool enabled)
{
    m_server->crumbIssuer = enabled;
}
void ServiceSandbox::setLocationOrigin(const QString& origin)
{
    m_server->locationOrigin = origin;
}
void ServiceSandbox::setMergedTriggerStatus(int status)
{
    m_server->mergedTriggerStatus = status;
}

bool ServiceSandbox::cancelQueueItem(qint64 queueId)
{
    auto it = m_server->queue.find(queueId);
    // Only an item that is still waiting can be cancelled. An unknown id, or an item that already
    // has a build number, gives false and changes nothing.
    if (it == m_server->queue.end() || it->buildNumber)
        return false;
    it->cancelled = true;
    return true;
}

QString ServiceSandbox::jiraIssueStatus(const QString& issueKey) const
{
    const SbIssue* issue = m_server->findIssue(issueKey);
    return issue ? issue->status : QString();
}

QList<QJsonObject> ServiceSandbox::jiraComments(const QString& issueKey) const
{
    const SbIssue* issue = m_server->findIssue(issueKey);
    return issue ? issue->comments : QList<QJsonObject>();
}

QList<QJsonObject> ServiceSandbox::commitStatuses(const QString& repoSlug, const QString& hash) const
{
    QList<QJsonObject> statuses;
    // Only the last segment of the slug is looked up, so "ws/payment-gateway" and
    // "payment-gateway" find the same repository.
    const SbRepo* repo = m_server->findRepo(repoSlug.section(QLatin1Char('/'), -1));
    if (!repo)
        return statuses;
    for (auto it = repo->statuses.cbegin(); it != repo->statuses.cend(); ++it) {
        // A status is kept when its key begins with hash, so a short hash gathers the statuses of
        // every key it prefixes, and an empty hash gathers all of them.
        if (it.key().startsWith(hash))
            statuses.append(it.value());
    }
    return statuses;
}

void ServiceSandbox::loadScaleDataset()
{
    // Per the header, the scale data is added while the named seeded entries stay.
    m_server->seedScale();
}

void ServiceSandbox::setGeneratedRepositories(int count, int projects)
{
    m_server->generateRepositories(count, projects, false);
}

/*
 * Talks to the Bitbucket REST API for the workspace set in settings. Each operation builds its URL
 * from the configured base, the workspace and a repository slug, each inserted as a
 * percent-encoded path segment, and hands that URL with the stored credentials to
 * HttpClient::fetch. The fetch's mapper turns the reply's "values" array into items, skipping
 * entries that lack their key fields. A URL that cannot be built goes out empty, so the request
 * fails unsent. The plain operations return only the value of their Detailed form. Paging follows
 * a reply's "next" address only when it shares the API's scheme, host and port.
 */
#include "connectors/NativeBitbucketService.h"

#include "connectors/HttpClient.h"
#include "store/SettingsStore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

using Request = HttpClient::Request;
using Response = HttpClient::Response;
using Expect = HttpClient::Expect;
using namespace std::chrono_literals;

// Repository listing stops after this many pages even when the service offers more; at pagelen=100
// that is at most 600 repositories.
constexpr int kMaxRepositoryPages = 6;

// Read from settings on every call, so a changed workspace applies to the next URL built.
QString workspace()
{
    return SettingsStore::shared().bitbucketWorkspace();
}

// Credentials and timeout are taken at build time. With `accept`, the request asks for JSON
// explicitly. The method stays GET unless the caller changes it afterwards, as
// setCommitStatusDetailed does.
Request makeRequest(const QString& url, std::chrono::seconds timeout, bool accept)
{
    const SettingsStore& settings = SettingsStore::shared();
    Request request;
    request.url = url;
    request.user = settings.bitbucketUsername();
    request.secret = settings.bitbucketPassword();
    request.timeout = timeout;
    if (accept)
        request.headers.append({QByteArrayLiteral("Accept"), QByteArrayLiteral("application/json")});
    return request;
}

// A GET of a list reply's "values". An absent URL goes out empty: send() refuses it without a
// request, reporting missing credentials first, then the invalid URL.
template <typename T, typename MapValues>
QCoro::Task<Result<T>> fetchValues(const std::optional<QString>& url, std::chrono::seconds timeout, bool accept,
                                   MapValues mapValues)
{
    // Expect has already checked that "values" is an array, so the mapper only converts its
    // elements.
    return HttpClient::fetch<T>(
        makeRequest(url.value_or(QString()), timeout, accept),
        Expect::jsonWith(QStringLiteral("values"), QJsonValue::Array),
        [mapValues](const QJsonObject& object) { return mapValues(object.value(QStringLiteral("values")).toArray()); });
}

// A commit needs a string hash; every other field falls back. The author prefers
// user.display_name, then the raw author text, then "Unknown", and a missing date stays empty.
std::optional<BitbucketCommit> commitFrom(const QJsonObject& object)
{
    const std::optional<QString> hash = HttpClient::stringField(object, QStringLiteral("hash"));
    if (!hash)
        return std::nullopt;
    BitbucketCommit commit;
    commit.hash = *hash;
    commit.shortHash = NativeBitbucketService::shortHash(*hash);
    // section(..., 0, 0) keeps the text before the first newline; a message without one is kept
    // whole, and a missing one is empty.
    commit.message =
        HttpClient::stringField(object, QStringLiteral("message")).value_or(QString()).section(QLatin1Char('\n'), 0, 0);
    const QJsonObject author = HttpClient::objectField(object, QStringLiteral("author"));
    commit.author =
        HttpClient::stringField(HttpClient::objectField(author, QStringLiteral("user")), QStringLiteral("display_name"))
            .value_or(HttpClient::stringField(author, QStringLiteral("raw")).value_or(QStringLiteral("Unknown")));
    commit.date = HttpClient::stringField(object, QStringLiteral("date")).value_or(QString());
    return commit;
}

// Entries without a hash are skipped instead of failing the whole list, so the result can be
// shorter than "values".
QList<BitbucketCommit> commitsFrom(const QJsonArray& values)
{
    QList<BitbucketCommit> commits;
    for (const QJsonValue& value : values) {
        if (const auto commit = commitFrom(value.toObject()))
            commits.append(*commit);
    }
    return commits;
}

// Scheme and host compare case-insensitively. Ports compare as QUrl reports them, where an absent
// port is -1, so an explicit ":443" differs from no port at all.
bool sameOrigin(const QUrl& a, const QUrl& b)
{
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && a.port() == b.port();
}

// A tag needs a name. A missing target hash reads as "unknown". The message comes from the tag, or
// else from its target commit, and stays absent when neither carries one.
QList<BitbucketTag> tagsFrom(const QJsonArray& values)
{
    QList<BitbucketTag> tags;
    for (const QJsonValue& value : values) {
        const QJsonObject tag = value.toObject();
        const auto name = HttpClient::stringField(tag, QStringLiteral("name"));
        if (!name)
            continue;
        const QJsonObject target = HttpClient::objectField(tag, QStringLiteral("target"));
        const QString hash = HttpClient::stringField(target, QStringLiteral("hash")).value_or(QString());
        BitbucketTag item;
        item.name = *name;
        item.hash = hash.isEmpty() ? QStringLiteral("unknown") : NativeBitbucketService::shortHash(hash);
        item.date = HttpClient::stringField(target, QStringLiteral("date")).value_or(QString());
        item.message = HttpClient::stringField(tag, QStringLiteral("message"));
        if (!item.message)
            item.message = HttpClient::stringField(target, QStringLiteral("message"));
        tags.append(item);
    }
    return tags;
}

// A branch without a target hash keeps an empty short hash, since left(7) of an empty string is
// empty.
QList<BitbucketBranch> branchesFrom(const QJsonArray& values)
{
    QList<BitbucketBranch> branches;
    for (const QJsonValue& value : values) {
        const QJsonObject branch = value.toObject();
        const auto name = HttpClient::stringField(branch, QStringLiteral("name"));
        if (!name)
            continue;
        const QString hash =
            HttpClient::stringField(HttpClient::objectField(branch, QStringLiteral("target")), QStringLiteral("hash"))
                .value_or(QString());
        branches.append(BitbucketBranch{*name, NativeBitbucketService::shortHash(hash)});
    }
    return branches;
}

// Entries need an integral id and a string title, else they are skipped. State defaults to OPEN
// and the author to Unknown.
QList<BitbucketPullRequest> pullRequestsFrom(const QJsonArray& values)
{
    QList<BitbucketPullRequest> pullRequests;
    for (const QJsonValue& value : values) {
        const QJsonObject pr = value.toObject();
        const auto id = HttpClient::integerField(pr, QStringLiteral("id"));
        const auto title = HttpClient::stringField(pr, QStringLiteral("title"));
        if (!id || !title)
            continue;
        BitbucketPullRequest item;
        item.id = *id;
        item.title = *title;
        item.state = HttpClient::stringField(pr, QStringLiteral("state")).value_or(QStringLiteral("OPEN"));
        item.author = HttpClient::stringField(HttpClient::objectField(pr, QStringLiteral("author")),
                                              QStringLiteral("display_name"))
                          .value_or(QStringLiteral("Unknown"));
        // Reads pr[side].branch.name. Any missing level gives an empty name, because objectField
        // returns an empty object for a missing or non-object member.
        const auto branchName = [&pr](const QString& side) {
            return HttpClient::stringField(
                       HttpClient::objectField(HttpClient::objectField(pr, side), QStringLiteral("branch")),
                       QStringLiteral("name"))
                .value_or(QString());
        };
        item.sourceBranch = branchName(QStringLiteral("source"));
        item.targetBranch = branchName(QStringLiteral("destination"));
        pullRequests.append(item);
    }
    return pullRequests;
}

// A GET of one page of a list reply: its values, the address of the next page and the total.
template <typename T, typename MapValues>
QCoro::Task<Result<NativeBitbucketService::Page<T>>> fetchPage(const std::optional<QString>& url, MapValues mapValues)
{
    // The page's next stays empty on the last page. Its size stays absent when the reply has no
    // integral total, since integerField rejects fractions and values beyond 9e15.
    return HttpClient::fetch<NativeBitbucketService::Page<T>>(
        makeRequest(url.value_or(QString()), 60s, false), Expect::jsonWith(QStringLiteral("values"), QJsonValue::Array),
        [mapValues](const QJsonObject& object) {
            NativeBitbucketService::Page<T> page;
            page.values = mapValues(object.value(QStringLiteral("values")).toArray());
            page.next = HttpClient::stringField(object, QStringLiteral("next")).value_or(QString());
            page.size = HttpClient::integerField(object, QStringLiteral("size"));
            return page;
        });
}

// The first page's address, or `next` when it is given. The credentials go wherever "next"
// points, so one off the API's origin is not asked for (the request is refused unsent).
std::optional<QString> pageUrl(const QString& base, const std::optional<QString>& first, const QString& next)
{
    // With no `next`, the first page's address is used as it is, including nothing when the slug
    // was unusable. Otherwise both addresses must parse as http(s) with a host and share an
    // origin. A `next` on another host or port yields nothing, which fetchPage sends as an empty
    // URL that is refused unsent.
    if (next.isEmpty())
        return first;
    const std::optional<QUrl> nextUrl = HttpClient::parseUrl(next);
    const std::optional<QUrl> origin = HttpClient::parseUrl(base);
    if (!nextUrl || !origin || !sameOrigin(*nextUrl, *origin))
        return std::nullopt;
    return next;
}

} // namespace

// A function-local static, built on the first call; C++ makes that initialization happen once even
// across threads.
NativeBitbucketService& NativeBitbucketService::shared()
{
    static NativeBitbucketService instance;
    return instance;
}

QString NativeBitbucketService::baseUrl() const
{
    // Trailing slashes are trimmed so that paths appended with a leading "/" do not double it; a
    // setting ending "2.0//" ends "2.0". An empty or blank setting falls back to the public API
    // address.
    QString configured = SettingsStore::shared().bitbucketApiBaseUrl().trimmed();
    while (configured.endsWith(QLatin1Char('/')))
        configured.chop(1);
    return configured.isEmpty() ? defaultBaseUrl() : configured;
}

QString NativeBitbucketService::defaultBaseUrl()
{
    return QStringLiteral("https://api.bitbucket.org/2.0");
}

// QString::remove deletes every occurrence of "<workspace>/" in the slug, not only a leading one.
// For example, workspace "team" turns "team/app" into "app". An empty workspace leaves the slug
// unchanged.
QString NativeBitbucketService::stripWorkspace(const QString& repoSlug, const QString& workspaceName)
{
    if (workspaceName.isEmpty())
        return repoSlug;
    QString slug = repoSlug;
    return slug.remove(workspaceName + QLatin1Char('/'));
}

// The first seven characters; a shorter hash is returned whole.
QString NativeBitbucketService::shortHash(const QString& hash)
{
    return hash.left(7);
}

namespace {

// base + "/repositories/" + workspace + "/" + slug, with both inserted as path segments.
std::optional<QString> repoUrl(const QString& base, const QString& repoSlug)
{
    // The slug may carry the workspace prefix, which is removed before encoding. Any "/" left in
    // it is encoded as %2F, so it stays one segment. An empty, "." or ".." workspace or slug gives
    // nothing.
    const QString ws = workspace();
    const auto wsSegment = HttpClient::pathSegment(ws);
    const auto slugSegment = HttpClient::pathSegment(NativeBitbucketService::stripWorkspace(repoSlug, ws));
    if (!wsSegment || !slugSegment)
        return std::nullopt;
    return base + QStringLiteral("/repositories/") + *wsSegment + QLatin1Char('/') + *slugSegment;
}

// A resource of the repository ("/refs/tags?pagelen=30"), or nothing when its slug is not usable.
std::optional<QString> repoResource(const QString& base, const QString& repoSlug, const QString& resource)
{
    const std::optional<QString> repo = repoUrl(base, repoSlug);
    if (!repo)
        return std::nullopt;
    return *repo + resource;
}

// Backs the plain operations: the error is dropped and the value kept, which fetch leaves
// default-constructed when the answer was not accepted.
template <typename T> T valueOf(Result<T> result)
{
    return std::move(result.value);
}

} // namespace

QCoro::Task<NativeBitbucketService::PingResult> NativeBitbucketService::ping()
{
    co_return valueOf(co_await pingDetailed());
}

QCoro::Task<Result<NativeBitbucketService::PingResult>> NativeBitbucketService::pingDetailed()
{
    // Asks for one repository of the workspace with a 10 s deadline. An unusable workspace leaves
    // the URL empty, so the ping fails unsent.
    const auto wsSegment = HttpClient::pathSegment(workspace());
    const QString url = wsSegment
                            ? baseUrl() + QStringLiteral("/repositories/") + *wsSegment + QStringLiteral("?pagelen=1")
                            : QString();
    // The mapper runs only for an accepted JSON object, so a returned PingResult is filled only on
    // success. The latency it carries is the reply's own, measured by sendOnce.
    return HttpClient::fetch<PingResult>(makeRequest(url, 10s, true), Expect::json(),
                                         [](const QJsonObject&, const Response& response) {
                                             return PingResult{true, response.latencyMs};
                                         });
}

QCoro::Task<QList<BitbucketRepo>> NativeBitbucketService::getRepositories()
{
    co_return valueOf(co_await getRepositoriesDetailed());
}

namespace {

struct RepositoryPage
{
    QList<BitbucketRepo> repos;
    std::optional<QString> next;
};

// Entries without both a slug and a name are skipped. projectKey falls back to "General" and
// projectName to the key. A missing next ends the paging loop in getRepositoriesDetailed.
RepositoryPage repositoryPage(const QJsonObject& object)
{
    RepositoryPage page;
    const QJsonArray values = object.value(QStringLiteral("values")).toArray();
    page.repos.reserve(values.size());
    for (const QJsonValue& value : values) {
        const QJsonObject repo = value.toObject();
        const auto slug = HttpClient::stringField(repo, QStringLiteral("slug"));
        const auto name = HttpClient::stringField(repo, QStringLiteral("name"));
        if (!slug || !name)
            continue;
        const QJsonObject project = HttpClient::objectField(repo, QStringLiteral("project"));
        BitbucketRepo item;
        item.slug = *slug;
        item.name = *name;
        item.projectKey = HttpClient::stringField(project, QStringLiteral("key")).value_or(QStringLiteral("General"));
        item.projectName = HttpClient::stringField(project, QStringLiteral("name")).value_or(item.projectKey);
        item.defaultBranch =
            HttpClient::stringField(HttpClient::objectField(repo, QStringLiteral("mainbranch")), QStringLiteral("name"))
                .value_or(QString()); // none: the repository has no main branch
        item.updatedOn = HttpClient::stringField(repo, QStringLiteral("updated_on")).value_or(QString());
        page.repos.append(item);
    }
    page.next = HttpClient::stringField(object, QStringLiteral("next"));
    return page;
}

} // namespace

// Lists the workspace's repositories newest first (sort=-updated_on), appending each page's
// entries in order. Repositories gathered before a failing page stay in the value while the error
// reports that failure. An unusable workspace leaves url absent, so the first request goes out
// empty and fails unsent.
QCoro::Task<Result<QList<BitbucketRepo>>> NativeBitbucketService::getRepositoriesDetailed()
{
    Result<QList<BitbucketRepo>> result;
    const QString base = baseUrl();
    const auto wsSegment = HttpClient::pathSegment(workspace());
    std::optional<QString> url;
    if (wsSegment)
        url = base + QStringLiteral("/repositories/") + *wsSegment + QStringLiteral("?sort=-updated_on&pagelen=100");
    // Parsed once for every page. A base that does not parse refuses any next page, though the
    // first page is still requested.
    const std::optional<QUrl> origin = HttpClient::parseUrl(base);

    for (int page = 0; page < kMaxRepositoryPages; ++page) {
        Result<RepositoryPage> fetched = co_await HttpClient::fetch<RepositoryPage>(
            makeRequest(url.value_or(QString()), 25s, true),
            Expect::jsonWith(QStringLiteral("values"), QJsonValue::Array), repositoryPage);
        // Each page's error replaces the previous one, so the result carries the error of the last
        // page fetched, or none when every page succeeded.
        result.error = fetched.error;
        if (!fetched.ok())
            break;
        result.value.append(std::move(fetched.value.repos));
        if (!fetched.value.next)
            break;
        // The credentials go wherever "next" points: it must stay on the API's own origin.
        const std::optional<QUrl> nextUrl = HttpClient::parseUrl(*fetched.value.next);
        if (!nextUrl || !origin || !sameOrigin(*nextUrl, *origin)) {
            result.error = ServiceError::invalidUrl(QStringLiteral("next page outside the API origin"));
            break;
        }
        url = fetched.value.next;
    }
    co_return result;
}

QCoro::Task<QList<BitbucketTag>> NativeBitbucketService::getTags(QString repoSlug)
{
    co_return valueOf(co_await getTagsDetailed(std::move(repoSlug)));
}

QCoro::Task<Result<QList<BitbucketTag>>> NativeBitbucketService::getTagsDetailed(QString repoSlug)
{
    // Only the first 30 tags the service lists; getTagsPageDetailed follows further pages.
    const std::optional<QString> url = repoResource(baseUrl(), repoSlug, QStringLiteral("/refs/tags?pagelen=30"));
    return fetchValues<QList<BitbucketTag>>(url, 60s, false, tagsFrom);
}

QCoro::Task<Result<NativeBitbucketService::Page<BitbucketTag>>>
NativeBitbucketService::getTagsPageDetailed(QString repoSlug, QString next)
{
    const std::optional<QString> first = repoResource(baseUrl(), repoSlug, QStringLiteral("/refs/tags?pagelen=30"));
    // An empty `next` asks for the first page; any other value must stay on the origin of
    // baseUrl().
    return fetchPage<BitbucketTag>(pageUrl(baseUrl(), first, next), tagsFrom);
}

QCoro::Task<QList<BitbucketCommit>> NativeBitbucketService::getCommits(QString repoSlug)
{
    co_return valueOf(co_await getCommitsDetailed(std::move(repoSlug)));
}

QCoro::Task<Result<QList<BitbucketCommit>>> NativeBitbucketService::getCommitsDetailed(QString repoSlug)
{
    // Only the first page of 25 commits the service lists for the repository.
    const std::optional<QString> url = repoResource(baseUrl(), repoSlug, QStringLiteral("/commits?pagelen=25"));
    return fetchValues<QList<BitbucketCommit>>(url, 60s, false, commitsFrom);
}

QCoro::Task<QList<BitbucketCommit>> NativeBitbucketService::getCommitsForRef(QString repoSlug, QString ref)
{
    co_return valueOf(co_await getCommitsForRefDetailed(std::move(repoSlug), std::move(ref)));
}

QCoro::Task<Result<QList<BitbucketCommit>>> NativeBitbucketService::getCommitsForRefDetailed(QString repoSlug,
                                                                                             QString ref)
{
    const auto repo = repoUrl(baseUrl(), repoSlug);
    std::optional<QString> url;
    // A ref containing "/" is sent as an include= query value. Any other ref is sent as one path
    // segment. A ref that is empty, "." or "..", or an unusable slug, leaves url absent, and the
    // request goes out empty.
    if (repo && ref.contains(QLatin1Char('/'))) {
        // Bitbucket does not accept a slash in the {revision} segment, encoded or not.
        url = *repo + QStringLiteral("/commits?include=") + HttpClient::queryComponent(ref) +
              QStringLiteral("&pagelen=10");
    } else if (const auto refSegment = HttpClient::pathSegment(ref); repo && refSegment) {
        url = *repo + QStringLiteral("/commits/") + *refSegment + QStringLiteral("?pagelen=10");
    }
    return fetchValues<QList<BitbucketCommit>>(url, 60s, false, commitsFrom);
}

QCoro::Task<QList<BitbucketBranch>> NativeBitbucketService::getBranches(QString repoSlug)
{
    co_return valueOf(co_await getBranchesDetailed(std::move(repoSlug)));
}

QCoro::Task<Result<QList<BitbucketBranch>>> NativeBitbucketService::getBranchesDetailed(QString repoSlug)
{
    // Only the first 30 branches; getBranchesPageDetailed follows further pages.
    const std::optional<QString> url = repoResource(baseUrl(), repoSlug, QStringLiteral("/refs/branches?pagelen=30"));
    return fetchValues<QList<BitbucketBranch>>(url, 60s, false, branchesFrom);
}

QCoro::Task<Result<NativeBitbucketService::Page<BitbucketBranch>>>
NativeBitbucketService::getBranchesPageDetailed(QString repoSlug, QString next)
{
    const std::optional<QString> first = repoResource(baseUrl(), repoSlug, QStringLiteral("/refs/branches?pagelen=30"));
    return fetchPage<BitbucketBranch>(pageUrl(baseUrl(), first, next), branchesFrom);
}

QCoro::Task<QList<BitbucketPullRequest>> NativeBitbucketService::getPullRequests(QString repoSlug)
{
    co_return valueOf(co_await getPullRequestsDetailed(std::move(repoSlug)));
}

QCoro::Task<Result<QList<BitbucketPullRequest>>> NativeBitbucketService::getPullRequestsDetailed(QString repoSlug)
{
    // Only open pull requests, 15 to a page; getPullRequestsPageDetailed follows further pages.
    const std::optional<QString> url =
        repoResource(baseUrl(), repoSlug, QStringLiteral("/pullrequests?state=OPEN&pagelen=15"));
    return fetchValues<QList<BitbucketPullRequest>>(url, 60s, false, pullRequestsFrom);
}

QCoro::Task<Result<NativeBitbucketService::Page<BitbucketPullRequest>>>
NativeBitbucketService::getPullRequestsPageDetailed(QString repoSlug, QString next)
{
    const std::optional<QString> first =
        repoResource(baseUrl(), repoSlug, QStringLiteral("/pullrequests?state=OPEN&pagelen=15"));
    return fetchPage<BitbucketPullRequest>(pageUrl(baseUrl(), first, next), pullRequestsFrom);
}

QCoro::Task<bool> NativeBitbucketService::setCommitStatus(QString repoSlug, QString commitHash, QString state)
{
    co_return valueOf(co_await setCommitStatusDetailed(std::move(repoSlug), std::move(commitHash), std::move(state)));
}

QCoro::Task<Result<bool>> NativeBitbucketService::setCommitStatusDetailed(QString repoSlug, QString commitHash,
                                                                          QString state, std::chrono::seconds timeout)
{
    // An unusable slug or hash leaves url empty, so the POST is refused unsent. The state is sent
    // exactly as given, under a fixed key and name, and the status links to the jenkinsBaseUrl
    // setting.
    const auto repo = repoUrl(baseUrl(), repoSlug);
    const auto hashSegment = HttpClient::pathSegment(commitHash);
    QString url;
    if (repo && hashSegment)
        url = *repo + QStringLiteral("/commit/") + *hashSegment + QStringLiteral("/statuses/build");
    Request request = makeRequest(url, timeout, false);
    request.method = QByteArrayLiteral("POST");
    request.headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")});
    const QJsonObject body{{QStringLiteral("state"), state},
                           {QStringLiteral("key"), QStringLiteral("jenkins-korvane")},
                           {QStringLiteral("name"), QStringLiteral("Velm Deployment Pipeline")},
                           {QStringLiteral("url"), SettingsStore::shared().jenkinsBaseUrl()}};
    // Compact JSON; sendOnce adds a Content-Length for every POST body.
    request.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    // Bitbucket answers with the status it stored; anything else (a sign-on page) set nothing.
    return HttpClient::fetch<bool>(std::move(request), Expect::jsonWith(QStringLiteral("state"), QJsonValue::String),
                                   [](const QJsonObject&) { return true; });
}

QCoro::Task<std::optional<NativeBitbucketService::GitTarget>>
NativeBitbucketService::findMatchingGitTarget(QString issueKey)
{
    // Trims only spaces and tabs, then uppercases, so matching ignores case. A key that is blank
    // after trimming finds nothing without sending a request.
    QString key = issueKey;
    while (!key.isEmpty() && (key.front() == QLatin1Char(' ') || key.front() == QLatin1Char('\t')))
        key.remove(0, 1);
    while (!key.isEmpty() && (key.back() == QLatin1Char(' ') || key.back() == QLatin1Char('\t')))
        key.chop(1);
    key = key.toUpper();
    if (key.isEmpty())
        co_return std::nullopt;

    // Presets are searched in order, branches before commits within each. The first branch name or
    // commit first line containing the key wins; for example, key "ab-12" matches branch
    // "feature/AB-12-login". Each preset costs up to two requests, and failures read as empty
    // lists, so an unreachable repository is passed over silently.
    const QList<ProjectPreset> presets = SettingsStore::shared().presets();
    for (const ProjectPreset& preset : presets) {
        // Only the first 30 branches are searched, since getBranches reads a single page.
        const QList<BitbucketBranch> branches = co_await getBranches(preset.repo);
        for (const BitbucketBranch& branch : branches) {
            if (branch.name.toUpper().contains(key))
                co_return GitTarget{preset.repo, branch.name, QStringLiteral("Branch: ") + branch.name};
        }
        // Only the first 25 commits the service lists are searched, each by its first message line
        // alone.
        const QList<BitbucketCommit> commits = co_await getCommits(preset.repo);
        for (const BitbucketCommit& commit : commits) {
            if (commit.message.toUpper().contains(key))
                co_return GitTarget{preset.repo, commit.shortHash,
                                    QStringLiteral("Commit: ") + commit.shortHash + QStringLiteral(" - ") +
                                        commit.message};
        }
    }
    // No preset had a matching branch or commit, or there were no presets at all.
    co_return std::nullopt;
}

/*
 * Answers a Bitbucket-style REST API from seeded data: workspace repository lists, tags, branches,
 * commit histories and open pull requests, and build statuses posted to a commit. Every request
 * first passes the credential check and the `repositories/<workspace>` prefix, then is matched on
 * the segments after the repository slug. All list answers go through one shared paging step, and
 * every error has the same `{"type":"error","error":{...}}` shape from bbError. Build statuses are
 * the only state a request changes; they live in the repository's `statuses` map, keyed by commit
 * hash and status key.
 */
#include "SandboxServer.h"

#include <QUuid>

namespace {

// Keys in `extra` are merged into the inner error object after `message`, so an `extra` key named
// `message` would replace it.
SandboxReply bbError(int status, const QString& message, const QJsonObject& extra = {})
{
    QJsonObject error{{QStringLiteral("message"), message}};
    for (auto it = extra.constBegin(); it != extra.constEnd(); ++it)
        error.insert(it.key(), it.value());
    return SandboxReply::json(status,
                              {{QStringLiteral("type"), QStringLiteral("error")}, {QStringLiteral("error"), error}});
}

// A missing repository and one the caller may not see get the same 404, so an unauthenticated
// caller learns nothing about which slugs exist.
SandboxReply repoMissing()
{
    return bbError(
        404, QStringLiteral("The requested repository either does not exist or you do not have access. If you "
                            "believe this repository exists and you have access, make sure you're authenticated."));
}

// `author.raw` is always present; the nested `user` object, with display name and nickname both
// set to the display name, is added only when the commit has a display name.
QJsonObject commitJson(const SbCommit& commit)
{
    QJsonObject author{{QStringLiteral("type"), QStringLiteral("author")}, {QStringLiteral("raw"), commit.authorRaw}};
    if (!commit.authorDisplay.isEmpty())
        author.insert(QStringLiteral("user"), QJsonObject{{QStringLiteral("type"), QStringLiteral("user")},
                                                          {QStringLiteral("display_name"), commit.authorDisplay},
                                                          {QStringLiteral("nickname"), commit.authorDisplay}});
    return {{QStringLiteral("type"), QStringLiteral("commit")},
            {QStringLiteral("hash"), commit.hash},
            {QStringLiteral("date"), commit.date},
            {QStringLiteral("message"), commit.message},
            {QStringLiteral("author"), author}};
}

} // namespace

// Requests without credentials are not refused. They go on as unauthorised, which gives an empty
// repository list and the not-found answer for every repository.
SandboxReply SandboxServer::bitbucket(SandboxCall& call)
{
    const QStringList& s = call.segments;
    // Both the user name and the secret must match; either one wrong is treated like both wrong.
    const bool authorised =
        call.user == ServiceSandbox::bitbucketUsername() && call.secret == ServiceSandbox::bitbucketPassword();
    // Only a request that sent credentials and got them wrong is refused with 401 and a Basic
    // challenge.
    if (call.hasAuth && !authorised) {
        SandboxReply reply = bbError(401, QStringLiteral("Invalid credentials"));
        reply.addHeader("WWW-Authenticate", "Basic realm=\"Bitbucket.org HTTP\"");
        return reply;
    }
    if (s.size() < 2 || s.at(0) != QLatin1String("repositories"))
        return bbError(404, QStringLiteral("Resource not found"),
                       {{QStringLiteral("detail"), QStringLiteral("There is no API hosted at this URL.")}});
    if (s.at(1) != ServiceSandbox::workspace())
        return bbError(404, QStringLiteral("No workspace with identifier '%1'.").arg(s.at(1)));

    // Paging shared by every list: pagelen (max 100, pull requests 50), 1-based page, next URL.
    const auto page = [&call](const QJsonArray& all, int maxPagelen) -> SandboxReply {
        // `ok` stays true when no `pagelen` is given, so the default of 10 passes the range check.
        bool ok = true;
        const int pagelen =
            call.query.hasQueryItem(QStringLiteral("pagelen")) ? call.param(QStringLiteral("pagelen")).toInt(&ok) : 10;
        // A `pagelen` that does not parse, is below 1 or is above the list's maximum is refused
        // with 400 rather than clamped.
        if (!ok || pagelen < 1 || pagelen > maxPagelen)
            return bbError(400, QStringLiteral("Invalid pagelen"));
        // A page that does not parse reads as 0 and a negative one stays negative; both are raised
        // to 1.
        const int number = std::max(
            1, call.query.hasQueryItem(QStringLiteral("page")) ? call.param(QStringLiteral("page")).toInt() : 1);
        QJsonObject object{{QStringLiteral("pagelen"), pagelen},
                           {QStringLiteral("page"), number},
                           {QStringLiteral("size"), all.size()}};
        QJsonArray values;
        // Page `number` covers indices [(number-1)*pagelen, number*pagelen). With 23 items and
        // pagelen 10, page 3 gives indices 20 to 22. A page past the end gives an empty `values`
        // and no `next`.
        for (qsizetype i = qsizetype(number - 1) * pagelen; i < all.size() && i < qsizetype(number) * pagelen; ++i)
            values.append(all.at(i));
        object.insert(QStringLiteral("values"), values);
        // `next` is added only while items remain beyond this page. With 23 items and pagelen 10,
        // pages 1 and 2 have it, and page 3 does not because 30 is not below 23.
        if (qsizetype(number) * pagelen < all.size()) {
            QUrlQuery next = call.query;
            next.removeAllQueryItems(QStringLiteral("page"));
            next.addQueryItem(QStringLiteral("page"), QString::number(number + 1));
            object.insert(QStringLiteral("next"),
                          QString(QStringLiteral("http://") + QString::fromUtf8(call.logged.header("Host")) +
                                  call.logged.path + QLatin1Char('?') + next.query(QUrl::FullyEncoded)));
        }
        return SandboxReply::json(200, object);
    };

    // The workspace list is answered only when nothing follows the workspace segment.
    if (s.size() == 2) {
        QJsonArray all;
        // An unauthorised caller gets a 200 with `size` 0 and no values, not an error.
        if (authorised) { // the workspace holds private repositories only
            for (const SbRepo& repo : repos) {
                QJsonObject object{
                    {QStringLiteral("type"), QStringLiteral("repository")},
                    {QStringLiteral("slug"), repo.slug},
                    {QStringLiteral("name"), repo.name},
                    {QStringLiteral("full_name"), QString(ServiceSandbox::workspace() + QLatin1Char('/') + repo.slug)},
                    {QStringLiteral("is_private"), true},
                    {QStringLiteral("scm"), QStringLiteral("git")},
                    {QStringLiteral("updated_on"), repo.updatedOn}};
                // An empty main branch is reported as JSON null rather than left out.
                object.insert(QStringLiteral("mainbranch"),
                              repo.mainBranch.isEmpty()
                                  ? QJsonValue(QJsonValue::Null)
                                  : QJsonValue(QJsonObject{{QStringLiteral("name"), repo.mainBranch},
                                                           {QStringLiteral("type"), QStringLiteral("branch")}}));
                // The project object is sent only when the repository has a project key, and its
                // name only when that is set too.
                if (!repo.projectKey.isEmpty()) {
                    QJsonObject project{{QStringLiteral("type"), QStringLiteral("project")},
                                        {QStringLiteral("key"), repo.projectKey}};
                    if (!repo.projectName.isEmpty())
                        project.insert(QStringLiteral("name"), repo.projectName);
                    object.insert(QStringLiteral("project"), project);
                }
                all.append(object);
            }
        }
        return page(all, 100);
    }

    // The pointer refers into `repos` and stays valid only while that list is not changed during
    // this request.
    SbRepo* repo = authorised ? findRepo(s.at(2)) : nullptr;
    if (!repo)
        return repoMissing();
    // Everything after `repositories/<workspace>/<slug>` decides the sub-resource.
    const QStringList rest = s.mid(3);
    const QString commitRef = QStringLiteral("commit");

    if (rest == QStringList{QStringLiteral("refs"), QStringLiteral("tags")}) {
        QJsonArray all;
        for (const SbTag& tag : repo->tags) {
            QJsonObject object{{QStringLiteral("type"), QStringLiteral("tag")}, {QStringLiteral("name"), tag.name}};
            // An empty tag message or date is sent as JSON null.
            object.insert(QStringLiteral("message"),
                          tag.message.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(tag.message));
            object.insert(QStringLiteral("date"),
                          tag.date.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(tag.date));
            // A tag whose commit index is outside the commit list is sent without a `target`.
            if (tag.commit >= 0 && tag.commit < repo->commits.size())
                object.insert(QStringLiteral("target"), commitJson(repo->commits.at(tag.commit)));
            all.append(object);
        }
        return page(all, 100);
    }
    if (rest == QStringList{QStringLiteral("refs"), QStringLiteral("branches")}) {
        QJsonArray all;
        // `QList::value` returns a default commit for an index out of range, so such a branch gets
        // a target with empty fields instead of failing.
        for (const auto& branch : repo->branches)
            all.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("branch")},
                                   {QStringLiteral("name"), branch.first},
                                   {QStringLiteral("target"), commitJson(repo->commits.value(branch.second))}});
        return page(all, 100);
    }
    if (!rest.isEmpty() && rest.first() == QLatin1String("commits") && rest.size() <= 2) {
        // The revision comes from the path segment when there is one; otherwise from the `include`
        // query item, where slashed branch names such as `feature/x` are allowed.
        QString revision = rest.size() == 2 ? rest.at(1) : call.param(QStringLiteral("include"));
        int start = 0;
        // With no revision the whole history is listed from index 0, the newest commit in the
        // seeded data.
        if (!revision.isEmpty()) {
            if (rest.size() == 2 && revision.contains(QLatin1Char('/')))
                return bbError(404, QStringLiteral("Commit not found")); // a slash in {revision} is not accepted
            start = -1;
            // The revision is resolved as a branch, then as a tag, then as a hash prefix. A
            // matching tag overrides a matching branch, and within each list the last match wins.
            for (const auto& branch : repo->branches) {
                if (branch.first == revision)
                    start = branch.second;
            }
            for (const SbTag& tag : repo->tags) {
                if (tag.name == revision)
                    start = tag.commit;
            }
            // A hash prefix is tried only if no name matched and only with at least 7 characters.
            // The first commit whose hash starts with it wins.
            for (qsizetype i = 0; start < 0 && i < repo->commits.size(); ++i) {
                if (revision.size() >= 7 && repo->commits.at(i).hash.startsWith(revision))
                    start = int(i);
            }
            // A tag whose commit index is negative also ends here as not found.
            if (start < 0)
                return bbError(404, QStringLiteral("Commit not found"));
        }
        QJsonArray all;
        // The answer runs from the resolved commit to the end of the list, so it holds that commit
        // and every older one.
        for (qsizetype i = start; i < repo->commits.size(); ++i)
            all.append(commitJson(repo->commits.at(i)));
        return page(all, 100);
    }
    if (rest == QStringList{QStringLiteral("pullrequests")}) {
        // List answers carry 12-character commit hashes.
        const auto tip = [repo](const QString& branchName) {
            for (const auto& branch : repo->branches) {
                if (branch.first == branchName)
                    return QJsonObject{{QStringLiteral("hash"), repo->commits.value(branch.second).hash.left(12)},
                                       {QStringLiteral("type"), QStringLiteral("commit")}};
            }
            return QJsonObject{{QStringLiteral("type"), QStringLiteral("commit")}};
        };
        QJsonArray all;
        // Every stored pull request is reported as OPEN, and pages hold at most 50 of them.
        for (const SbPullRequest& pr : repo->pullRequests)
            all.append(QJsonObject{
                {QStringLiteral("type"), QStringLiteral("pullrequest")},
                {QStringLiteral("id"), pr.id},
                {QStringLiteral("title"), pr.title},
                {QStringLiteral("state"), QStringLiteral("OPEN")},
                {QStringLiteral("author"), QJsonObject{{QStringLiteral("type"), QStringLiteral("user")},
                                                       {QStringLiteral("display_name"), pr.author}}},
                {QStringLiteral("source"),
                 QJsonObject{{QStringLiteral("branch"), QJsonObject{{QStringLiteral("name"), pr.source}}},
                             {QStringLiteral("commit"), tip(pr.source)}}},
                {QStringLiteral("destination"),
                 QJsonObject{{QStringLiteral("branch"), QJsonObject{{QStringLiteral("name"), pr.destination}}},
                             {QStringLiteral("commit"), tip(pr.destination)}}}});
        return page(all, 50);
    }
    // Only a POST to `commit/<hash>/statuses/build` writes a status; a GET on that path falls
    // through to the final 404.
    if (rest.size() == 4 && rest.at(0) == commitRef && rest.at(2) == QLatin1String("statuses") &&
        rest.at(3) == QLatin1String("build") && call.logged.method == "POST") {
        const QString hash = rest.at(1);
        const SbCommit* commit = nullptr;
        // The loop has no break, so when a prefix of 7 or more characters fits several hashes, the
        // last one in the list is used.
        for (const SbCommit& candidate : repo->commits) {
            if (hash.size() >= 7 && candidate.hash.startsWith(hash))
                commit = &candidate;
        }
        if (!commit)
            return bbError(404, QStringLiteral("Commit not found"));
        const QJsonObject body = call.logged.json();
        const QString state = body.value(QStringLiteral("state")).toString();
        const QString key = body.value(QStringLiteral("key")).toString();
        // The checks run in the order state, key, url, and only the first failure is reported,
        // with a `fields` object naming that field.
        static const QStringList states{QStringLiteral("INPROGRESS"), QStringLiteral("SUCCESSFUL"),
                                        QStringLiteral("FAILED"), QStringLiteral("STOPPED")};
        if (!states.contains(state))
            return bbError(
                400, QStringLiteral("state: Enter a valid state."),
                {{QStringLiteral("fields"),
                  QJsonObject{{QStringLiteral("state"), QJsonArray{QStringLiteral("Enter a valid state.")}}}}});
        if (key.isEmpty())
            return bbError(
                400, QStringLiteral("key: This field is required."),
                {{QStringLiteral("fields"),
                  QJsonObject{{QStringLiteral("key"), QJsonArray{QStringLiteral("This field is required.")}}}}});
        // A URL is optional. When one is given it must parse in strict mode, have a host, and use
        // http or https.
        if (body.contains(QStringLiteral("url"))) {
            const QUrl url(body.value(QStringLiteral("url")).toString(), QUrl::StrictMode);
            if (!url.isValid() || url.host().isEmpty() ||
                (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
                return bbError(
                    400, QStringLiteral("url: Enter a valid URL."),
                    {{QStringLiteral("fields"),
                      QJsonObject{{QStringLiteral("url"), QJsonArray{QStringLiteral("Enter a valid URL.")}}}}});
        }
        // One status is stored per commit and key, so posting the same key again updates that
        // status instead of adding one.
        const QString storeKey = commit->hash + QLatin1Char('|') + key;
        const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
        QJsonObject status = repo->statuses.value(storeKey);
        // The uuid and creation time are set only on first insert. An update keeps them and
        // refreshes `updated_on`.
        if (status.isEmpty()) {
            status.insert(QStringLiteral("uuid"), QUuid::createUuid().toString());
            status.insert(QStringLiteral("created_on"), now);
        }
        status.insert(QStringLiteral("type"), QStringLiteral("build"));
        status.insert(QStringLiteral("key"), key);
        status.insert(QStringLiteral("state"), state);
        // These values are copied as sent; inserting an undefined QJsonValue removes the key, so a
        // missing `name` or `url` also drops one stored earlier.
        status.insert(QStringLiteral("name"), body.value(QStringLiteral("name")));
        status.insert(QStringLiteral("url"), body.value(QStringLiteral("url")));
        // A missing description is stored as an empty string, not removed.
        status.insert(QStringLiteral("description"), body.value(QStringLiteral("description")).toString());
        status.insert(QStringLiteral("refname"), QJsonValue::Null);
        status.insert(QStringLiteral("updated_on"), now);
        // The API links are built from the request's Host header, so they point back at whatever
        // host the client used to reach the sandbox.
        const QString api = QStringLiteral("http://") + QString::fromUtf8(call.logged.header("Host")) +
                            QStringLiteral("/bitbucket/2.0/repositories/") + ServiceSandbox::workspace() +
                            QLatin1Char('/') + repo->slug;
        const QString commitApi = api + QStringLiteral("/commit/") + commit->hash;
        status.insert(
            QStringLiteral("commit"),
            QJsonObject{{QStringLiteral("hash"), commit->hash},
                        {QStringLiteral("type"), QStringLiteral("commit")},
                        {QStringLiteral("links"),
                         QJsonObject{{QStringLiteral("self"), QJsonObject{{QStringLiteral("href"), commitApi}}},
                                     {QStringLiteral("html"),
                                      QJsonObject{{QStringLiteral("href"),
                                                   QString(QStringLiteral("https://bitbucket.org/") +
                                                           ServiceSandbox::workspace() + QLatin1Char('/') + repo->slug +
                                                           QStringLiteral("/commits/") + commit->hash)}}}}}});
        status.insert(QStringLiteral("links"),
                      QJsonObject{{QStringLiteral("self"),
                                   QJsonObject{{QStringLiteral("href"),
                                                QString(commitApi + QStringLiteral("/statuses/build/") + key)}}},
                                  {QStringLiteral("commit"), QJsonObject{{QStringLiteral("href"), commitApi}}}});
        repo->statuses.insert(storeKey, status);
        // Both a new status and an update answer 201.
        return SandboxReply::json(201, status);
    }
    return bbError(404, QStringLiteral("Resource not found"),
                   {{QStringLiteral("detail"), QStringLiteral("There is no API hosted at this URL.")}});
}

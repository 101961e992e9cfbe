/*
 * Drives the shared native Bitbucket connector against the sandbox and checks both the parsed
 * results and the exact requests that reached the sandbox. The fixture builds a fresh sandbox in
 * init and discards it in cleanup, so each test function, and each data row, starts with an empty
 * request log and no faults. Several tests install SandboxFault entries on path patterns to
 * replace a response body or status and see how the connector reacts. awaitTask waits for each
 * connector task; its result exposes the value and, for the Detailed calls, the error as well.
 */
#include "SandboxFixture.h"
#include "connectors/NativeBitbucketService.h"

#include <QTest>
#include <QUrlQuery>

using Bitbucket = NativeBitbucketService;

// The Bitbucket connector against the sandbox.
class TestBitbucket : public QObject
{
    Q_OBJECT

private slots:
    // Qt runs initTestCase once, and init and cleanup around every test function and every data
    // row.
    void initTestCase() { prepareTestEnvironment(); }
    void init() { m_fixture.setUp(); }
    void cleanup() { m_fixture.tearDown(); }

    void repositoriesFollowNextPages_data();
    void repositoriesFollowNextPages();
    void repositoryDefaults();
    void failedPageKeepsWhatWasGathered();
    void nextPageOnAnotherHostIsNotFollowed();
    void listPagesAskTheNextOnTheApiOriginOnly_data();
    void listPagesAskTheNextOnTheApiOriginOnly();
    void tags();
    void tagWithoutTarget();
    void commitsAndAuthors();
    void workspaceIsStrippedInEveryOperation_data();
    void workspaceIsStrippedInEveryOperation();
    void commitsForRef_data();
    void commitsForRef();
    void pullRequests();
    void commitStatusIsSetAndOverwritten();
    void rejectedCommitStatusIsFalse();
    void commitStatusNeedsTheStatusAnswer_data();
    void commitStatusNeedsTheStatusAnswer();
    void matchingGitTargetOrder();
    void hostileValuesStayInTheirSegment();

private:
    SandboxFixture m_fixture;
};

// count repositories are generated; expected is how many come back and pages how many requests are
// sent. At pagelen 100, 250 repositories take three pages, while 700 would need seven, but paging
// stops after six, so 600 arrive.
void TestBitbucket::repositoriesFollowNextPages_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("expected");
    QTest::addColumn<int>("pages");
    QTest::newRow("one page") << 40 << 40 << 1;
    QTest::newRow("250 over three pages") << 250 << 250 << 3;
    QTest::newRow("capped at six pages") << 700 << 600 << 6;
}

void TestBitbucket::repositoriesFollowNextPages()
{
    QFETCH(int, count);
    QFETCH(int, expected);
    QFETCH(int, pages);
    m_fixture.sandbox().setGeneratedRepositories(count, 5);
    const auto repos = awaitTask(Bitbucket::shared().getRepositoriesDetailed());
    QVERIFY(repos->ok());
    QCOMPARE(repos->value.size(), expected);
    // Slugs are zero-padded to three digits, so i = 7 must be service-007; checking every index
    // also proves page order is kept.
    for (int i = 0; i < expected; ++i)
        QCOMPARE(repos->value.at(i).slug, QStringLiteral("service-%1").arg(i, 3, 10, QLatin1Char('0')));
    const QList<SandboxRequest> requests = m_fixture.sandbox().requests();
    QCOMPARE(requests.size(), pages);
    // The first request goes to the workspace path, newest updates first, 100 per page.
    QCOMPARE(requests.first().path, QStringLiteral("/bitbucket/2.0/repositories/q7lab"));
    QCOMPARE(requests.first().query, QStringLiteral("sort=-updated_on&pagelen=100"));
    QCOMPARE(requests.first().header("Accept"), QByteArrayLiteral("application/json"));
    // Only the second request is checked for page=2; later pages are counted but not inspected.
    if (pages > 1)
        QVERIFY(requests.at(1).query.contains(QLatin1String("page=2")));
}

// Uses the sandbox's default seven repositories, with no generated data or faults.
void TestBitbucket::repositoryDefaults()
{
    const auto repos = awaitTask(Bitbucket::shared().getRepositories());
    QCOMPARE(repos->size(), 7);
    const BitbucketRepo& hr = repos->at(0);
    QCOMPARE(hr.slug, QStringLiteral("tavrobank-api-hr-app"));
    QCOMPARE(hr.projectKey, QStringLiteral("TAVRO"));
    QCOMPARE(hr.projectName, QStringLiteral("Tavro Bank"));
    QCOMPARE(hr.defaultBranch, QStringLiteral("main"));
    QCOMPARE(hr.updatedOn, QStringLiteral("2026-12-01T11:50:00+00:00"));
    // A repository without a project gets General as both key and name.
    const BitbucketRepo& noProject = repos->at(5); // no project, mainbranch null
    QCOMPARE(noProject.projectKey, QStringLiteral("General"));
    QCOMPARE(noProject.projectName, QStringLiteral("General"));
    QCOMPARE(noProject.defaultBranch, QString()); // no main branch: none, not an invented one
    // When a project has a key but no name, the key doubles as the name.
    const BitbucketRepo& keyOnly = repos->at(6);  // project with a key but no name
    QCOMPARE(keyOnly.projectKey, QStringLiteral("OPS"));
    QCOMPARE(keyOnly.projectName, QStringLiteral("OPS"));
}

void TestBitbucket::failedPageKeepsWhatWasGathered()
{
    m_fixture.sandbox().setGeneratedRepositories(250, 3);
    SandboxFault pass; // the first page goes through untouched
    pass.times = 1;
    SandboxFault fail;
    fail.kind = SandboxFault::Kind::Status;
    fail.status = 500;
    // Both faults go on the same pattern: the pass fault, limited to one use, lets page one
    // through, and the 500 then meets page two.
    m_fixture.sandbox().setFault(QStringLiteral("/repositories/q7lab$"), pass);
    m_fixture.sandbox().setFault(QStringLiteral("/repositories/q7lab$"), fail);
    const auto repos = awaitTask(Bitbucket::shared().getRepositoriesDetailed());
    // The 100 repositories from page one are kept next to the 500 error, and no third page is
    // requested.
    QCOMPARE(repos->value.size(), 100);
    QCOMPARE(repos->error.status, 500);
    QCOMPARE(m_fixture.sandbox().requests().size(), 2);
}

// The replaced body links its next page to a different host and port, so paging must stop with
// InvalidUrl after the single request.
void TestBitbucket::nextPageOnAnotherHostIsNotFollowed()
{
    SandboxFault body;
    body.kind = SandboxFault::Kind::Body;
    body.status = 200;
    body.body =
        R"({"values":[{"slug":"a","name":"a"}],"next":"http:\/\/127.0.0.2:9\/2.0\/repositories\/q7lab?page=2"})";
    m_fixture.sandbox().setFault(QStringLiteral("/repositories/q7lab$"), body);
    const auto repos = awaitTask(Bitbucket::shared().getRepositoriesDetailed());
    QCOMPARE(repos->value.size(), 1);
    QCOMPARE(repos->error.kind, ServiceError::Kind::InvalidUrl);
    QCOMPARE(m_fixture.sandbox().requests().size(), 1);
}

// Only a next address on the API's own scheme and host is requested; the other host, the https
// scheme and the unparsable "::" must be refused before anything is sent.
void TestBitbucket::listPagesAskTheNextOnTheApiOriginOnly_data()
{
    QTest::addColumn<QString>("next"); // "%1": the API base address
    QTest::addColumn<bool>("asked");
    QTest::newRow("the API's own") << QStringLiteral("%1/repositories/q7lab/tavrobank-api-hr-app/refs/branches?page=1")
                                   << true;
    QTest::newRow("another host") << QStringLiteral("http://127.0.0.2:9/2.0/repositories/q7lab/x/refs/branches?page=2")
                                  << false;
    QTest::newRow("another scheme") << QStringLiteral("https://127.0.0.1/2.0/refs/branches?page=2") << false;
    QTest::newRow("not an address") << QStringLiteral("::") << false;
}

void TestBitbucket::listPagesAskTheNextOnTheApiOriginOnly()
{
    QFETCH(QString, next);
    QFETCH(bool, asked);
    // Only the first row holds %1, which is filled with the sandbox's Bitbucket base address.
    const QString url = next.contains(QLatin1String("%1")) ? next.arg(m_fixture.sandbox().bitbucketBaseUrl()) : next;
    const auto page =
        awaitTask(Bitbucket::shared().getBranchesPageDetailed(QStringLiteral("tavrobank-api-hr-app"), url));
    // A refused address produces no request at all, so the count is zero rather than one.
    QCOMPARE(m_fixture.sandbox().requests().size(), asked ? 1 : 0);
    if (asked) {
        QVERIFY(page->ok());
        // The sandbox answers this repository's branch page with four entries, a size of 4 and no
        // next link.
        QCOMPARE(page->value.values.size(), 4);
        QCOMPARE(page->value.size, std::optional<qint64>(4));
        QCOMPARE(page->value.next, QString());
    } else {
        QCOMPARE(page->error.kind, ServiceError::Kind::InvalidUrl);
        QVERIFY(page->value.values.isEmpty());
    }
}

// The first tag is annotated and keeps its own message, while its date is taken from the target
// commit; the second is lightweight, so its message comes from the commit. Tags are asked with
// pagelen=30.
void TestBitbucket::tags()
{
    const auto tags = awaitTask(Bitbucket::shared().getTags(QStringLiteral("tavrobank-api-hr-app")));
    QCOMPARE(tags->size(), 2);
    QCOMPARE(tags->at(0).name, QStringLiteral("v1.0.4"));
    QCOMPARE(tags->at(0).hash, QStringLiteral("85fd35c"));
    QCOMPARE(tags->at(0).message, std::optional<QString>(QStringLiteral("Release 1.0.4\n"))); // annotated
    QCOMPARE(tags->at(0).date, QStringLiteral("2026-12-01T11:50:00+00:00"));                  // the target's date
    QCOMPARE(tags->at(1).name, QStringLiteral("v1.0.2"));
    QVERIFY(tags->at(1).message && tags->at(1).message->startsWith(QLatin1String("Routine change"))); // lightweight
    QCOMPARE(m_fixture.sandbox().requests().first().query, QStringLiteral("pagelen=30"));
}

// The replaced body holds a tag with no target, one whose target hash is empty and one with no
// name.
void TestBitbucket::tagWithoutTarget()
{
    SandboxFault body;
    body.kind = SandboxFault::Kind::Body;
    body.status = 200;
    body.body = R"({"values":[{"name":"v0.1"},{"name":"v0.2","target":{"hash":""}},{"target":{"hash":"abc"}}]})";
    m_fixture.sandbox().setFault(QStringLiteral("/refs/tags$"), body);
    const auto tags = awaitTask(Bitbucket::shared().getTags(QStringLiteral("x")));
    QCOMPARE(tags->size(), 2); // the nameless one is skipped
    // A missing or empty target hash is reported as unknown, and without a target there is neither
    // a date nor a message.
    QCOMPARE(tags->at(0).hash, QStringLiteral("unknown"));
    QCOMPARE(tags->at(0).date, QString());
    QVERIFY(!tags->at(0).message);
    QCOMPARE(tags->at(1).hash, QStringLiteral("unknown"));
}

// The short hash is the first seven characters of the full hash, and the message keeps only its
// first line. Author names come from author.user when present, otherwise from author.raw. Commits
// are asked with pagelen=25.
void TestBitbucket::commitsAndAuthors()
{
    const auto commits = awaitTask(Bitbucket::shared().getCommits(QStringLiteral("tavrobank-api-hr-app")));
    QCOMPARE(commits->size(), 6);
    const BitbucketCommit& first = commits->at(0);
    QCOMPARE(first.hash, QStringLiteral("85fd35c9e2b14a7f8d06c3b5a1e49f7d2c8b6a01"));
    QCOMPARE(first.shortHash, QStringLiteral("85fd35c"));
    QCOMPARE(first.message, QStringLiteral("TBHS-340 Fix login timeout"));         // first line only
    QCOMPARE(first.author, QStringLiteral("Ana Petrova"));                         // author.user
    QCOMPARE(commits->at(2).author, QStringLiteral("Build Bot <bot@q7lab.test>")); // author.raw
    QCOMPARE(m_fixture.sandbox().requests().first().query, QStringLiteral("pagelen=25"));
}

// Every operation gets the workspace-qualified slug and must send exactly one request whose path
// names the workspace once, followed by the row's suffix. The operation number selects the
// matching switch case below.
void TestBitbucket::workspaceIsStrippedInEveryOperation_data()
{
    QTest::addColumn<int>("operation");
    QTest::addColumn<QString>("suffix");
    QTest::newRow("tags") << 0 << "/refs/tags";
    QTest::newRow("commits") << 1 << "/commits";
    QTest::newRow("commits for ref") << 2 << "/commits/develop";
    QTest::newRow("branches") << 3 << "/refs/branches";
    QTest::newRow("pull requests") << 4 << "/pullrequests";
    QTest::newRow("commit status") << 5 << "/commit/85fd35c/statuses/build";
}

void TestBitbucket::workspaceIsStrippedInEveryOperation()
{
    QFETCH(int, operation);
    QFETCH(QString, suffix);
    const QString slug = QStringLiteral("q7lab/tavrobank-api-hr-app");
    auto& bitbucket = Bitbucket::shared();
    bool nonEmpty = false;
    switch (operation) {
    case 0: nonEmpty = !awaitTask(bitbucket.getTags(slug))->isEmpty(); break;
    case 1: nonEmpty = !awaitTask(bitbucket.getCommits(slug))->isEmpty(); break;
    case 2: nonEmpty = !awaitTask(bitbucket.getCommitsForRef(slug, QStringLiteral("develop")))->isEmpty(); break;
    case 3: nonEmpty = !awaitTask(bitbucket.getBranches(slug))->isEmpty(); break;
    case 4: nonEmpty = !awaitTask(bitbucket.getPullRequests(slug))->isEmpty(); break;
    // Row 5 sets a commit status; its boolean answer stands in for the non-empty check.
    default:
        nonEmpty = *awaitTask(bitbucket.setCommitStatus(slug, QStringLiteral("85fd35c"), QStringLiteral("INPROGRESS")));
        break;
    }
    QVERIFY(nonEmpty);
    QCOMPARE(m_fixture.paths(),
             QStringList{QStringLiteral("/bitbucket/2.0/repositories/q7lab/tavrobank-api-hr-app") + suffix});
}

// A branch or tag name without a slash goes into the path, but a ref containing a slash is sent as
// an encoded include parameter on the plain commits path, the slash becoming %2F. An empty
// firstHash skips the hash check for that row.
void TestBitbucket::commitsForRef_data()
{
    QTest::addColumn<QString>("ref");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("firstHash");
    const QString repo = QStringLiteral("/bitbucket/2.0/repositories/q7lab/tavrobank-api-hr-app");
    QTest::newRow("branch") << "develop" << QString(repo + QStringLiteral("/commits/develop")) << "pagelen=10"
                            << "";
    QTest::newRow("tag") << "v1.0.4" << QString(repo + QStringLiteral("/commits/v1.0.4")) << "pagelen=10"
                         << "85fd35c";
    QTest::newRow("slash in ref") << "feature/TBHS-340-login" << QString(repo + QStringLiteral("/commits"))
                                  << "include=feature%2FTBHS-340-login&pagelen=10"
                                  << "85fd35c";
}

void TestBitbucket::commitsForRef()
{
    QFETCH(QString, ref);
    QFETCH(QString, path);
    QFETCH(QString, query);
    QFETCH(QString, firstHash);
    const auto commits =
        awaitTask(Bitbucket::shared().getCommitsForRefDetailed(QStringLiteral("tavrobank-api-hr-app"), ref));
    QVERIFY2(commits->ok(), qPrintable(commits->error.text));
    QVERIFY(!commits->value.isEmpty());
    if (!firstHash.isEmpty())
        QCOMPARE(commits->value.first().shortHash, firstHash);
    const SandboxRequest request = m_fixture.sandbox().requests().first();
    QCOMPARE(request.path, path);
    QCOMPARE(request.query, query);
}

// Only open pull requests are asked for, 15 per page, and the first one must carry its id, state,
// author and both branch names.
void TestBitbucket::pullRequests()
{
    const auto prs = awaitTask(Bitbucket::shared().getPullRequests(QStringLiteral("tavrobank-api-hr-app")));
    QCOMPARE(prs->size(), 2);
    QCOMPARE(prs->at(0).id, 12);
    QCOMPARE(prs->at(0).state, QStringLiteral("OPEN"));
    QCOMPARE(prs->at(0).author, QStringLiteral("Ana Petrova"));
    QCOMPARE(prs->at(0).sourceBranch, QStringLiteral("feature/TBHS-340-login"));
    QCOMPARE(prs->at(0).targetBranch, QStringLiteral("main"));
    QCOMPARE(m_fixture.sandbox().requests().first().query, QStringLiteral("state=OPEN&pagelen=15"));
}

// Posting the same commit twice with different states must leave one stored status holding the
// later state, SUCCESSFUL.
void TestBitbucket::commitStatusIsSetAndOverwritten()
{
    auto& bitbucket = Bitbucket::shared();
    const QString hash = QStringLiteral("85fd35c9e2b14a7f8d06c3b5a1e49f7d2c8b6a01");
    QVERIFY(*awaitTask(
        bitbucket.setCommitStatus(QStringLiteral("tavrobank-api-hr-app"), hash, QStringLiteral("INPROGRESS"))));
    QVERIFY(*awaitTask(
        bitbucket.setCommitStatus(QStringLiteral("tavrobank-api-hr-app"), hash, QStringLiteral("SUCCESSFUL"))));
    const QList<QJsonObject> statuses =
        m_fixture.sandbox().commitStatuses(QStringLiteral("tavrobank-api-hr-app"), hash);
    QCOMPARE(statuses.size(), 1);
    QCOMPARE(statuses.first().value(QStringLiteral("state")).toString(), QStringLiteral("SUCCESSFUL"));

    // The first request is the INPROGRESS post: compact JSON with exactly four fields, its url set
    // to the Jenkins base address from the settings.
    const SandboxRequest post = m_fixture.sandbox().requests().first();
    QCOMPARE(post.method, QByteArrayLiteral("POST"));
    QCOMPARE(post.header("Content-Type"), QByteArrayLiteral("application/json"));
    const QJsonObject body = post.json();
    QCOMPARE(body.size(), 4);
    QCOMPARE(body.value(QStringLiteral("state")).toString(), QStringLiteral("INPROGRESS"));
    QCOMPARE(body.value(QStringLiteral("key")).toString(), QStringLiteral("jenkins-korvane"));
    QCOMPARE(body.value(QStringLiteral("name")).toString(), QStringLiteral("Velm Deployment Pipeline"));
    QCOMPARE(body.value(QStringLiteral("url")).toString(), m_fixture.sandbox().jenkinsBaseUrl());
    QVERIFY(!post.body.contains('\n')); // compact
}

// The sandbox rejects an unknown state with 400; the call yields false and nothing is stored.
void TestBitbucket::rejectedCommitStatusIsFalse()
{
    const auto result = awaitTask(Bitbucket::shared().setCommitStatusDetailed(
        QStringLiteral("tavrobank-api-hr-app"), QStringLiteral("85fd35c"), QStringLiteral("BOGUS")));
    QVERIFY(!result->value);
    QCOMPARE(result->error.status, 400);
    QVERIFY(m_fixture.sandbox()
                .commitStatuses(QStringLiteral("tavrobank-api-hr-app"), QStringLiteral("85fd35c"))
                .isEmpty());
}

// A 2xx answer alone is not enough: a sign-on page, an empty body or JSON lacking a state must
// each end as Malformed.
void TestBitbucket::commitStatusNeedsTheStatusAnswer_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("sign-on page behind 200") << 200 << QByteArray("<html><body>Sign in</body></html>");
    QTest::newRow("empty 200") << 200 << QByteArray();
    QTest::newRow("JSON without a state") << 201 << QByteArray(R"({"type":"build"})");
}

void TestBitbucket::commitStatusNeedsTheStatusAnswer()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    SandboxFault fault;
    fault.kind = SandboxFault::Kind::Body;
    fault.status = status;
    fault.body = body;
    m_fixture.sandbox().setFault(QStringLiteral("/statuses/build$"), fault);
    const auto result = awaitTask(Bitbucket::shared().setCommitStatusDetailed(
        QStringLiteral("tavrobank-api-hr-app"), QStringLiteral("85fd35c"), QStringLiteral("INPROGRESS")));
    QVERIFY(!result->value);
    QCOMPARE(result->error.kind, ServiceError::Kind::Malformed);
}

// Two presets are searched in order; within each preset its branches are checked before its
// commits. The query is trimmed and matched regardless of case, so the padded lowercase key finds
// the first preset's feature branch after one branches request.
void TestBitbucket::matchingGitTargetOrder()
{
    SettingsStore::shared().setPresets(
        {ProjectPreset(QStringLiteral("HR"), QStringLiteral("q7lab/tavrobank-api-hr-app"),
                       QStringLiteral("tavro/tavrobank-api-hr-app"), QStringLiteral("main"),
                       QStringLiteral("TBHS-340")),
         ProjectPreset(QStringLiteral("Web"), QStringLiteral("q7lab/norvik-labor-web"),
                       QStringLiteral("norvik-labor/norvik-labor-uat/norvik-labor-web"), QStringLiteral("main"),
                       QStringLiteral("VESTRIL-1743"))});
    auto& bitbucket = Bitbucket::shared();
    const auto branch = awaitTask(bitbucket.findMatchingGitTarget(QStringLiteral(" \ttbhs-340 ")));
    QVERIFY(branch && *branch);
    QCOMPARE((*branch)->repoSlug, QStringLiteral("q7lab/tavrobank-api-hr-app"));
    QCOMPARE((*branch)->ref, QStringLiteral("feature/TBHS-340-login"));
    QCOMPARE((*branch)->details, QStringLiteral("Branch: feature/TBHS-340-login"));
    QCOMPARE(m_fixture.paths().size(), 1); // no commit was looked at

    m_fixture.sandbox().clearRequests();
    // This key matches no branch in either repository, so both commit lists are searched, and the
    // answer names a seven-character short hash followed by the commit's first line.
    const auto commit = awaitTask(bitbucket.findMatchingGitTarget(QStringLiteral("VESTRIL-1743")));
    QVERIFY(commit && *commit);
    QCOMPARE((*commit)->repoSlug, QStringLiteral("q7lab/norvik-labor-web"));
    QCOMPARE((*commit)->details,
             QStringLiteral("Commit: ") + (*commit)->ref + QStringLiteral(" - VESTRIL-1743 Align the timesheet grid"));
    QCOMPARE((*commit)->ref.size(), 7);
    const QString base = QStringLiteral("/bitbucket/2.0/repositories/q7lab/");
    QCOMPARE(m_fixture.paths(), (QStringList{base + QStringLiteral("tavrobank-api-hr-app/refs/branches"),
                                             base + QStringLiteral("tavrobank-api-hr-app/commits"),
                                             base + QStringLiteral("norvik-labor-web/refs/branches"),
                                             base + QStringLiteral("norvik-labor-web/commits")}));

    // A key with no match and a blank query both yield an empty optional rather than a failed
    // task.
    QVERIFY(!*awaitTask(bitbucket.findMatchingGitTarget(QStringLiteral("NOPE-1"))));
    QVERIFY(!*awaitTask(bitbucket.findMatchingGitTarget(QStringLiteral(" \t"))));
}

// Values from callers must be percent-encoded inside their own path segment: a hash of ../x
// becomes ..%2Fx, a slug with ? and # keeps them encoded, and the workspace prefix is removed
// before the rest is encoded.
void TestBitbucket::hostileValuesStayInTheirSegment()
{
    auto& bitbucket = Bitbucket::shared();
    const QString repo = QStringLiteral("/bitbucket/2.0/repositories/q7lab/");
    QVERIFY(!*awaitTask(bitbucket.setCommitStatus(QStringLiteral("tavrobank-api-hr-app"), QStringLiteral("../x"),
                                                  QStringLiteral("FAILED"))));
    QVERIFY(awaitTask(bitbucket.getCommitsForRef(QStringLiteral("a?b#c"), QStringLiteral("main")))->isEmpty());
    QVERIFY(awaitTask(bitbucket.getTags(QStringLiteral("q7lab/../admin")))->isEmpty());
    QCOMPARE(m_fixture.paths(), (QStringList{repo + QStringLiteral("tavrobank-api-hr-app/commit/..%2Fx/statuses/build"),
                                             repo + QStringLiteral("a%3Fb%23c/commits/main"),
                                             repo + QStringLiteral("..%2Fadmin/refs/tags")}));
    // After the log is cleared, a slug reduced to .. gives InvalidUrl and a ref of .. gives an
    // empty list, neither sending a request.
    m_fixture.sandbox().clearRequests();
    QCOMPARE(awaitTask(bitbucket.getBranchesDetailed(QStringLiteral("q7lab/..")))->error.kind,
             ServiceError::Kind::InvalidUrl);
    QVERIFY(awaitTask(bitbucket.getCommitsForRef(QStringLiteral("x"), QStringLiteral("..")))->isEmpty());
    QVERIFY(m_fixture.sandbox().requests().isEmpty());
}

// The test needs no GUI, and the moc output is included because the Q_OBJECT class is declared in
// this file.
QTEST_GUILESS_MAIN(TestBitbucket)
#include "tst_bitbucket.moc"

/*
 * Checks BitbucketState, the screen state behind the Bitbucket repository list, against the local
 * service that SandboxFixture runs, and checks the RepoListModel rows built from that state. Most
 * tests skip the network and pass a ready result to presentRepositories(), built by loaded() or
 * notConnected(); a noCredentials error brings up the seven sample repositories that most
 * expectations are written against. The other tests call appear() or refresh(), put faults on the
 * sandbox's listing path and wait with QTRY until isLoading() turns false. Stars live in
 * Preferences and outlast any one state, so init() clears them and each test starts with no stars.
 */
#include "../connectors/SandboxFixture.h"
#include "BrowserTestMain.h"

#include "browsers/bitbucket/BitbucketState.h"
#include "browsers/bitbucket/RepoListModel.h"
#include "connectors/HttpClient.h"
#include "platform/Waits.h"
#include "store/Preferences.h"
#include "store/SettingsStore.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QSignalSpy>

namespace {

// Keeps the list order, so comparing the result checks the order as well as the contents.
QStringList slugs(const QList<BitbucketRepo>& repos)
{
    QStringList list;
    for (const BitbucketRepo& repo : repos)
        list << repo.slug;
    return list;
}

// "KEY: slug slug | KEY: slug" for the sections of the "ALL" view.
QString describeSections(const QList<BitbucketState::Section>& sections)
{
    // For example, a PAY section holding payment-gateway and auth-sso-gateway gives "PAY:
    // payment-gateway auth-sso-gateway". An empty section list gives an empty string, which the
    // searches table expects when nothing matches.
    QStringList parts;
    for (const BitbucketState::Section& section : sections)
        parts << section.group.key + QStringLiteral(": ") + slugs(section.repos).join(QLatin1Char(' '));
    return parts.join(QStringLiteral(" | "));
}

// The slug fills both of the first two fields and the default branch is always "main"; leaving
// `updated` empty gives repositories with no date.
BitbucketRepo repo(const QString& slug, const QString& key, const QString& project, const QString& updated = {})
{
    return {slug, slug, key, project, QStringLiteral("main"), updated};
}

// A successful load: a value and no error. An empty list stands for a workspace with no
// repositories.
Result<QList<BitbucketRepo>> loaded(const QList<BitbucketRepo>& repos)
{
    Result<QList<BitbucketRepo>> result;
    result.value = repos;
    return result;
}

// An error with no value. presentRepositories() answers it with the sample repositories, as
// displayOrder and whatTheScreenShows rely on.
Result<QList<BitbucketRepo>> notConnected()
{
    Result<QList<BitbucketRepo>> result;
    result.error = ServiceError::noCredentials();
    return result;
}

// Empties the stored user name and password so that isConfigured() is false. The fixture otherwise
// leaves Bitbucket configured, as configuredButFailingShowsTheFailure checks.
void disconnectBitbucket()
{
    SettingsStore& settings = SettingsStore::shared();
    settings.setBitbucketUsername(QString());
    settings.setBitbucketPassword(QString());
}

// Stars are read from Preferences whenever a state is created (see starsPersistAcrossRebuilds), so
// stars left by one test would change the display order in the next one.
void clearStars()
{
    Preferences().setStarredBitbucketRepos({});
}

} // namespace

class TestBitbucketState : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { prepareTestEnvironment(); }
    void init()
    {
        clearStars();
        m_fixture.setUp();
    }
    void cleanup()
    {
        // configuredButFailingShowsTheFailure lowers the scale to 0.01. Resetting it here still
        // runs when a QVERIFY leaves that test early, so later tests keep the real timeouts.
        Waits::setTimeoutScaleForTests(1.0);
        m_fixture.tearDown();
    }

    void unconfiguredShowsLabelledSamples();
    void displayOrder_data();
    void displayOrder();
    void starsPersistAcrossRebuilds();
    void starredViewIgnoresRepoSearch();
    void searches_data();
    void searches();
    void repositoriesWithoutProjectFormTheGeneralGroup_data();
    void repositoriesWithoutProjectFormTheGeneralGroup();
    void configuredButFailingShowsTheFailure_data();
    void configuredButFailingShowsTheFailure();
    void emptyWorkspaceShowsNoSamples();
    void cutShortLoadKeepsWhatArrivedAndSaysWhy();
    void workspaceRepositoriesAreListed();
    void refreshDuringALoadEndsWithTheNewest();
    void whatTheScreenShows_data();
    void whatTheScreenShows();
    void droppedStateMidLoadNeverCrashes();
    void listModelFollowsTheState();

private:
    // Set up before and torn down after each test function; it gives access to the sandbox's
    // faults, recorded requests and generated data.
    SandboxFixture m_fixture;
};

void TestBitbucketState::unconfiguredShowsLabelledSamples()
{
    disconnectBitbucket();
    // With the recorded requests cleared, the empty request list checked below proves that the
    // samples appear without any call to the service.
    m_fixture.sandbox().clearRequests();
    auto state = BitbucketState::create();
    QVERIFY(!state->isConfigured());
    // Even with no credentials the load ends asynchronously, hence the QTRY wait.
    state->appear();
    QTRY_VERIFY(!state->isLoading());

    QCOMPARE(state->origin(), BitbucketState::Origin::Samples);
    QCOMPARE(state->repos(), BitbucketState::sampleRepos());
    QVERIFY(state->failureText().isEmpty());
    QVERIFY(m_fixture.sandbox().requests().isEmpty());

    QStringList names;
    QList<qint64> counts;
    for (const BitbucketProjectGroup& group : state->projectGroups()) {
        names << group.name;
        counts << group.repoCount;
    }
    // The groups come in alphabetical order of name, and the sections below follow that same
    // order.
    QCOMPARE(names, (QStringList{QStringLiteral("Core DevOps & Platform"), QStringLiteral("Mobile Payment Services"),
                                 QStringLiteral("Norvik Labor Department"), QStringLiteral("Tavro Bank (HR System)")}));
    QCOMPARE(counts, (QList<qint64>{1, 2, 2, 2}));
    QCOMPARE(
        describeSections(state->sections()),
        QStringLiteral("INFRA: korvane-core-engine | PAY: payment-gateway auth-sso-gateway | "
                       "NL: norvik-labor-api norvik-labor-web | TBHS: tavrobank-api-hr-app tavrobank-api-recruitment"));
    // Only repositories count: 1 + 2 + 2 + 2 = 7. Section headers do not.
    QCOMPARE(state->displayedCount(), 7);
}

void TestBitbucketState::displayOrder_data()
{
    QTest::addColumn<QString>("project");
    QTest::addColumn<QStringList>("starred");
    QTest::addColumn<QStringList>("expected");
    const QString all = BitbucketState::AllProjects;
    QTest::newRow("newest first") << QStringLiteral("PAY") << QStringList()
                                  << QStringList{QStringLiteral("payment-gateway"), QStringLiteral("auth-sso-gateway")};
    QTest::newRow("starred before newer")
        << QStringLiteral("PAY") << QStringList{QStringLiteral("auth-sso-gateway")}
        << QStringList{QStringLiteral("auth-sso-gateway"), QStringLiteral("payment-gateway")};
    // Both TBHS samples must stay in their listed order and are not swapped.
    QTest::newRow("equal dates keep their order")
        << QStringLiteral("TBHS") << QStringList()
        << QStringList{QStringLiteral("tavrobank-api-hr-app"), QStringLiteral("tavrobank-api-recruitment")};
    // In the ALL view displayedRepos() is one flat list, not grouped by project. Both starred
    // repositories come first, ahead of the rest, which mix projects.
    QTest::newRow("every project, starred first, then newest")
        << all << QStringList{QStringLiteral("korvane-core-engine"), QStringLiteral("norvik-labor-web")}
        << QStringList{QStringLiteral("norvik-labor-web"),     QStringLiteral("korvane-core-engine"),
                       QStringLiteral("tavrobank-api-hr-app"), QStringLiteral("tavrobank-api-recruitment"),
                       QStringLiteral("norvik-labor-api"),     QStringLiteral("payment-gateway"),
                       QStringLiteral("auth-sso-gateway")};
}

void TestBitbucketState::displayOrder()
{
    QFETCH(QString, project);
    QFETCH(QStringList, starred);
    QFETCH(QStringList, expected);
    auto state = BitbucketState::create();
    // With a noCredentials result the samples are in place at once, so no wait is needed.
    state->presentRepositories(notConnected());
    for (const QString& slug : starred)
        state->toggleStar(slug);
    state->setSelectedProject(project);
    QCOMPARE(slugs(state->displayedRepos()), expected);
    // AllProjects is not a project key, so the check that reposForProject() matches the display
    // applies only to single projects.
    if (project != BitbucketState::AllProjects)
        QCOMPARE(slugs(state->reposForProject(project)), expected);
}

void TestBitbucketState::starsPersistAcrossRebuilds()
{
    const QString slug = QStringLiteral("auth-sso-gateway");
    {
        // The first state lives only inside this block. Reading Preferences after it is destroyed
        // shows the star was stored there, not only held in the object.
        auto first = BitbucketState::create();
        first->presentRepositories(notConnected());
        QSignalSpy stars(first.get(), &BitbucketState::starsChanged);
        first->toggleStar(slug);
        // One toggle emits starsChanged once.
        QCOMPARE(stars.count(), 1);
        // A starred repository moves to the head of its project, ahead of payment-gateway.
        QCOMPARE(slugs(first->reposForProject(QStringLiteral("PAY"))).first(), slug);
    }
    QCOMPARE(Preferences().starredBitbucketRepos(), QSet<QString>{slug});

    // A fresh state picks up the stored star when it is created, without presentRepositories()
    // being called.
    auto second = BitbucketState::create(); // the next visit of the tab
    QVERIFY(second->isStarred(slug));
    QCOMPARE(second->starredRepoSlugs().size(), 1);
    second->toggleStar(slug);
    // Toggling a star a second time removes it from Preferences as well, and the fresh state below
    // confirms that.
    QVERIFY(Preferences().starredBitbucketRepos().isEmpty());
    QVERIFY(!BitbucketState::create()->isStarred(slug));
}

void TestBitbucketState::starredViewIgnoresRepoSearch()
{
    auto state = BitbucketState::create();
    state->presentRepositories(notConnected());
    state->toggleStar(QStringLiteral("payment-gateway"));
    state->toggleStar(QStringLiteral("norvik-labor-api"));
    state->setSelectedProject(BitbucketState::StarredProjects);
    // The starred view does not follow the order of starring: norvik-labor-api was starred second
    // but comes first.
    const QStringList starred{QStringLiteral("norvik-labor-api"), QStringLiteral("payment-gateway")};
    QCOMPARE(slugs(state->displayedRepos()), starred);
    state->setRepoSearchQuery(QStringLiteral("nothing-matches-this"));
    QCOMPARE(slugs(state->displayedRepos()), starred);
    QCOMPARE(state->displayedCount(), 2);
    // The starred view is not a project, so it has no selected group.
    QVERIFY(!state->selectedGroup());

    state->setSelectedProject(BitbucketState::AllProjects);
    // The repository search stayed set while the starred view was shown. Back in ALL it applies
    // again, and nothing matches.
    QCOMPARE(state->displayedCount(), 0);
    QVERIFY(state->sections().isEmpty());
}

void TestBitbucketState::searches_data()
{
    QTest::addColumn<QString>("projectQuery");
    QTest::addColumn<QString>("repoQuery");
    QTest::addColumn<QStringList>("sidebar");
    QTest::addColumn<QString>("sections");
    QTest::addColumn<int>("displayed");
    const QStringList everyGroup{QStringLiteral("INFRA"), QStringLiteral("PAY"), QStringLiteral("NL"),
                                 QStringLiteral("TBHS")};
    // A project search narrows only the sidebar and the sections; displayedCount() still counts
    // all seven repositories.
    QTest::newRow("project search narrows sidebar and sections")
        << QStringLiteral("mobile") << QString() << QStringList{QStringLiteral("PAY")}
        << QStringLiteral("PAY: payment-gateway auth-sso-gateway") << 7;
    QTest::newRow("project search matches the key")
        << QStringLiteral("infra") << QString() << QStringList{QStringLiteral("INFRA")}
        << QStringLiteral("INFRA: korvane-core-engine") << 7;
    // A project query of only whitespace counts as no query, so every group stays.
    QTest::newRow("blank project search is none") << QStringLiteral(" \t ") << QStringLiteral("norvik-labor-w")
                                                  << everyGroup << QStringLiteral("NL: norvik-labor-web") << 1;
    // The repository search also matches the project key: "infra" finds korvane-core-engine
    // through INFRA.
    QTest::newRow("repo search through the project key lists the repository")
        << QString() << QStringLiteral("infra") << everyGroup << QStringLiteral("INFRA: korvane-core-engine") << 1;
    QTest::newRow("repo search ignores case") << QString() << QStringLiteral("GATEWAY") << everyGroup
                                              << QStringLiteral("PAY: payment-gateway auth-sso-gateway") << 2;
    // A repository query is not trimmed, so the leading space stops " gateway" from matching
    // anything.
    QTest::newRow("repo search is not trimmed")
        << QString() << QStringLiteral(" gateway") << everyGroup << QString() << 0;
    QTest::newRow("both searches") << QStringLiteral("tavro") << QStringLiteral("recruit")
                                   << QStringList{QStringLiteral("TBHS")}
                                   << QStringLiteral("TBHS: tavrobank-api-recruitment") << 1;
}

void TestBitbucketState::searches()
{
    QFETCH(QString, projectQuery);
    QFETCH(QString, repoQuery);
    QFETCH(QStringList, sidebar);
    QFETCH(QString, sections);
    QFETCH(int, displayed);
    auto state = BitbucketState::create();
    state->presentRepositories(notConnected());
    // The project query is set before the repository query; the expectations combine both.
    state->setProjectSearchQuery(projectQuery);
    state->setRepoSearchQuery(repoQuery);
    QStringList keys;
    for (const BitbucketProjectGroup& group : state->filteredProjectGroups())
        keys << group.key;
    QCOMPARE(keys, sidebar);
    QCOMPARE(describeSections(state->sections()), sections);
    QCOMPARE(state->displayedCount(), displayed);
    // displayedRepos() must agree with displayedCount().
    QCOMPARE(state->displayedRepos().size(), displayed);
    // Every section lists what reposForProject() lists for its project.
    for (const BitbucketState::Section& section : state->sections())
        QCOMPARE(section.repos, state->reposForProject(section.group.key));
}

void TestBitbucketState::repositoriesWithoutProjectFormTheGeneralGroup_data()
{
    // The first repository without a project key names the group: its project name if it has one,
    // otherwise "GEN".
    QTest::addColumn<QString>("firstProjectName");
    QTest::addColumn<QString>("groupName");
    QTest::newRow("named after its project name") << QStringLiteral("Loose Ends") << QStringLiteral("Loose Ends");
    QTest::newRow("named GEN without one") << QString() << QStringLiteral("GEN");
}

void TestBitbucketState::repositoriesWithoutProjectFormTheGeneralGroup()
{
    QFETCH(QString, firstProjectName);
    QFETCH(QString, groupName);
    auto state = BitbucketState::create();
    // Two of these repositories have an empty key. The second one's project name, "Other Name",
    // never names the group; only the first one's does.
    state->presentRepositories(loaded({repo(QStringLiteral("scratchpad"), QString(), firstProjectName),
                                       repo(QStringLiteral("api"), QStringLiteral("CORE"), QStringLiteral("Core")),
                                       repo(QStringLiteral("notes"), QString(), QStringLiteral("Other Name"))}));
    const auto groups = state->projectGroups();
    const auto general = std::find_if(groups.cbegin(), groups.cend(),
                                      [](const BitbucketProjectGroup& g) { return g.key == QLatin1String("GEN"); });
    QVERIFY(general != groups.cend());
    QCOMPARE(general->name, groupName);
    // Only the two repositories without a key are grouped; "api" goes to CORE.
    QCOMPARE(general->repoCount, 2);
    state->setSelectedProject(QStringLiteral("GEN"));
    // Neither repository has an updated date, and they stay in the order they were passed.
    QCOMPARE(slugs(state->displayedRepos()), (QStringList{QStringLiteral("scratchpad"), QStringLiteral("notes")}));
    QCOMPARE(state->selectedGroup()->name, groupName);
}

void TestBitbucketState::configuredButFailingShowsTheFailure_data()
{
    // The fault kind is carried as an int and cast back to SandboxFault::Kind in the test.
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("text");
    // Each expected text is compared with startsWith(), so it is a leading part of failureText().
    QTest::newRow("401")
        << int(SandboxFault::Kind::Status) << 401
        << QStringLiteral("HTTP 401 Unauthorized: Injected failure — check the Bitbucket user name and API token in "
                          "Settings");
    QTest::newRow("404")
        << int(SandboxFault::Kind::Status) << 404
        << QStringLiteral("HTTP 404 Not Found: Injected failure — check the Bitbucket workspace name in Settings");
    QTest::newRow("503")
        << int(SandboxFault::Kind::Status) << 503
        << QStringLiteral("HTTP 503 Service Unavailable: Injected failure — Bitbucket is having trouble; try again "
                          "in a moment");
    // Status is 0 for the fault kinds that do not send an HTTP status.
    QTest::newRow("malformed") << int(SandboxFault::Kind::Malformed) << 0 << QStringLiteral("Malformed reply");
    QTest::newRow("no answer") << int(SandboxFault::Kind::Stall) << 0
                               << QStringLiteral("Timed out after 25 s — Bitbucket did not answer in time");
    QTest::newRow("connection reset") << int(SandboxFault::Kind::Reset) << 0
                                      << QStringLiteral(
                                             "The server closed the connection — check the network connection");
}

void TestBitbucketState::configuredButFailingShowsTheFailure()
{
    QFETCH(int, kind);
    QFETCH(int, status);
    QFETCH(QString, text);
    SandboxFault fault;
    fault.kind = SandboxFault::Kind(kind);
    fault.status = status;
    // Only the listing request matching this path pattern gets the fault.
    m_fixture.sandbox().setFault(QStringLiteral("/repositories/q7lab$"), fault);
    Waits::setTimeoutScaleForTests(0.01); // 25 s become 250 ms
    auto state = BitbucketState::create();
    // The fixture's credentials make the state configured, so a failure here is shown as a failure
    // and not as samples.
    QVERIFY(state->isConfigured());
    state->appear();
    QTRY_VERIFY(!state->isLoading());
    QCOMPARE(state->origin(), BitbucketState::Origin::Failure);
    QVERIFY(state->repos().isEmpty()); // never the samples
    QVERIFY(state->projectGroups().isEmpty());
    QVERIFY2(state->failureText().startsWith(text), qPrintable(state->failureText()));
    // The failure text must never carry the secret the fixture configured.
    QVERIFY(!SandboxFixture::containsSecret(state->failureText()));
}

void TestBitbucketState::emptyWorkspaceShowsNoSamples()
{
    // A successful load of an empty workspace keeps Origin::Workspace with no repositories and no
    // failure text.
    m_fixture.sandbox().setGeneratedRepositories(0, 1);
    auto state = BitbucketState::create();
    state->appear();
    QTRY_VERIFY(!state->isLoading());
    QCOMPARE(state->origin(), BitbucketState::Origin::Workspace);
    QVERIFY(state->repos().isEmpty());
    QVERIFY(state->failureText().isEmpty());
    QCOMPARE(state->displayedCount(), 0);
}

void TestBitbucketState::cutShortLoadKeepsWhatArrivedAndSaysWhy()
{
    m_fixture.sandbox().setGeneratedRepositories(250, 3);
    // Both faults go on the listing path in this order. The first one, with times = 1, lets a
    // single request through, so the request after it gets the HTTP 500.
    SandboxFault pass;
    pass.times = 1;
    SandboxFault fail;
    fail.kind = SandboxFault::Kind::Status;
    fail.status = 500;
    m_fixture.sandbox().setFault(QStringLiteral("/repositories/q7lab$"), pass);
    m_fixture.sandbox().setFault(QStringLiteral("/repositories/q7lab$"), fail);
    auto state = BitbucketState::create();
    state->appear();
    QTRY_VERIFY(!state->isLoading());
    QCOMPARE(state->origin(), BitbucketState::Origin::Workspace);
    // Only what arrived before the failure is kept: 100 repositories. The origin stays Workspace,
    // and failureText() explains why the list is short.
    QCOMPARE(state->repos().size(), 100);
    QVERIFY2(state->failureText().startsWith(QStringLiteral("HTTP 500")), qPrintable(state->failureText()));
}

void TestBitbucketState::workspaceRepositoriesAreListed()
{
    auto state = BitbucketState::create();
    state->appear();
    QTRY_VERIFY(!state->isLoading());
    QCOMPARE(state->origin(), BitbucketState::Origin::Workspace);
    QVERIFY(state->failureText().isEmpty());
    // The workspace shown is the one the sandbox serves.
    QCOMPARE(state->workspace(), ServiceSandbox::workspace());
    QCOMPARE(state->repos().size(), 7);
    // The seeded repository without a project comes through the connector as "General".
    QStringList keys;
    for (const BitbucketProjectGroup& group : state->projectGroups())
        keys << group.key;
    // The repository without a project gets the key "General" from the connector, not the state's
    // own "GEN".
    QCOMPARE(keys, (QStringList{QStringLiteral("General"), QStringLiteral("NORVIK"), QStringLiteral("OPS"),
                                QStringLiteral("PAY"), QStringLiteral("TAVRO")}));
}

void TestBitbucketState::refreshDuringALoadEndsWithTheNewest()
{
    // The delay applies once, so only the first listing request is slow.
    SandboxFault slow;
    slow.latencyMs = 1500;
    slow.times = 1;
    m_fixture.sandbox().setFault(QStringLiteral("/repositories/q7lab$"), slow);
    auto state = BitbucketState::create();
    state->refresh(); // slow
    // Waiting until the slow request is recorded makes sure the fault is used up by the first
    // refresh and not by the second.
    QTRY_COMPARE(m_fixture.sandbox().requestsMatching(QStringLiteral("/repositories/q7lab$")).size(), 1);
    state->refresh(); // fast, started later
    // The state is still loading: the slow load is pending and the new one has only just started.
    QVERIFY(state->isLoading());
    QTRY_COMPARE(state->repos().size(), 7); // the newer load has landed ...
    QVERIFY(!state->isLoading());           // ... and the screen stops loading with it
    // The spy is created after the newer load has landed, so it counts only what the older answer
    // does.
    QSignalSpy changes(state.get(), &BitbucketState::reposChanged);
    // The older load holds the state until its answer comes; that answer changes nothing.
    QTRY_COMPARE(state.use_count(), 1);
    QCOMPARE(changes.count(), 0);
    QVERIFY(!state->isLoading());
    QCOMPARE(state->origin(), BitbucketState::Origin::Workspace);
    QCOMPARE(state->repos().size(), 7);
}

// `situation` picks the set-up in whatTheScreenShows(); `kind` and `title` are the expected
// ListContent, and `notice` is a leading part of describeNotice()'s text, "none" meaning no
// notice.
void TestBitbucketState::whatTheScreenShows_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("notice"); // how describeNotice() starts
    const int rows = int(ListContent::Kind::Rows);
    const int empty = int(ListContent::Kind::Empty);
    const QString none = QStringLiteral("none");
    const QString noRepos = QStringLiteral("No repositories found in this project.");
    QTest::newRow("loading") << QStringLiteral("loading") << int(ListContent::Kind::Loading)
                             << QStringLiteral("Querying Bitbucket Cloud repositories...") << none;
    QTest::newRow("samples") << QStringLiteral("samples") << rows << QString()
                             << QStringLiteral("info: These are sample repositories: Bitbucket is not connected.");
    QTest::newRow("failure") << QStringLiteral("failure") << int(ListContent::Kind::Failure)
                             << QStringLiteral("Could not load the Bitbucket repositories") << none;
    QTest::newRow("empty workspace") << QStringLiteral("empty") << empty << noRepos << none;
    QTest::newRow("search finds nothing") << QStringLiteral("no match") << empty << noRepos << none;
    QTest::newRow("rows") << QStringLiteral("rows") << rows << QString() << none;
    // Two repositories arrived before an HTTP 500, so the rows show and the warning gives the
    // count 2.
    QTest::newRow("cut short") << QStringLiteral("cut short") << rows << QString()
                               << QStringLiteral(
                                      "warning: Showing the 2 repositories read before the load failed: HTTP 500");
}

void TestBitbucketState::whatTheScreenShows()
{
    QFETCH(QString, situation);
    QFETCH(int, kind);
    QFETCH(QString, title);
    QFETCH(QString, notice);
    auto state = BitbucketState::create();
    const QList<BitbucketRepo> two{repo(QStringLiteral("alpha"), QStringLiteral("PAY"), QStringLiteral("Payments")),
                                   repo(QStringLiteral("beta"), QStringLiteral("OPS"), QStringLiteral("Operations"))};
    // Left default for "empty": a result with no value and no error, presented as an empty
    // workspace.
    Result<QList<BitbucketRepo>> result;
    if (situation == QLatin1String("loading")) {
        // Only the loading case starts a real load, and it skips presentRepositories() so the
        // state is mid-load when inspected.
        state->refresh();
    } else if (situation == QLatin1String("samples")) {
        result = notConnected();
    } else if (situation == QLatin1String("failure")) {
        result.error = ServiceError::httpStatus(500);
    } else if (situation == QLatin1String("cut short")) {
        result = loaded(two);
        // The result has both a value and an error: a load cut short.
        result.error = ServiceError::httpStatus(500);
    } else if (situation != QLatin1String("empty")) {
        result = loaded(two);
    }
    if (situation != QLatin1String("loading"))
        state->presentRepositories(result);
    if (situation == QLatin1String("no match"))
        state->setRepoSearchQuery(QStringLiteral("zzz"));

    const ListContent content = state->listContent();
    QCOMPARE(int(content.kind), kind);
    QCOMPARE(content.title, title);
    if (content.kind == ListContent::Kind::Failure)
        QVERIFY2(content.detail.startsWith(QStringLiteral("HTTP 500")), qPrintable(content.detail));
    const QString shown = describeNotice(state->notice());
    QVERIFY2(shown.startsWith(notice), qPrintable(shown));
    // Lets the refresh started by the loading row finish inside this test while the state still
    // exists.
    QTRY_VERIFY(!state->isLoading());
}

void TestBitbucketState::droppedStateMidLoadNeverCrashes()
{
    SandboxFault slow;
    slow.latencyMs = 300;
    // Each request under this path is delayed 300 ms, and the fault has no times limit, so both
    // the list load and the inspector's loads are slow.
    m_fixture.sandbox().setFault(QStringLiteral("/bitbucket/"), slow);
    std::weak_ptr<BitbucketState> watch;
    {
        auto state = BitbucketState::create();
        // The weak pointer watches the state without keeping it alive.
        watch = state;
        state->appear();
        state->openInspector(
            repo(QStringLiteral("tavrobank-api-hr-app"), QStringLiteral("TAVRO"), QStringLiteral("Tavro Bank")));
    }
    // The running loads keep the state alive and release it once they are done.
    QVERIFY(!watch.expired());
    // The state must go once the loads end; 10 s is an upper bound, not the expected time.
    QTRY_VERIFY_WITH_TIMEOUT(watch.expired(), 10000);
}

void TestBitbucketState::listModelFollowsTheState()
{
    auto state = BitbucketState::create();
    RepoListModel model;
    // The tester checks the model's consistency on each change that setRows() makes.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    state->presentRepositories(notConnected());
    // rowsFor() takes a snapshot, so setRows() is called again after every change to the state.
    model.setRows(RepoListModel::rowsFor(*state));
    QCOMPARE(model.rowCount(), 4 + 7); // four section headers
    QCOMPARE(model.index(0).data(RepoListModel::KindRole).toInt(), int(RepoListModel::RowKind::Section));
    // The first section is INFRA, which holds one repository.
    QCOMPARE(model.index(0).data(RepoListModel::SectionCountRole).toLongLong(), 1);
    QCOMPARE(model.index(1).data(RepoListModel::SlugRole).toString(), QStringLiteral("korvane-core-engine"));

    state->toggleStar(QStringLiteral("auth-sso-gateway"));
    model.setRows(RepoListModel::rowsFor(*state));
    const int starred = model.rowOfRepo(QStringLiteral("auth-sso-gateway"));
    QVERIFY(model.index(starred).data(RepoListModel::StarredRole).toBool());
    // The row just above the starred card is a section header, so the card is now first in its
    // section.
    QCOMPARE(model.index(starred - 1).data(RepoListModel::KindRole).toInt(), int(RepoListModel::RowKind::Section));

    state->setSelectedProject(QStringLiteral("NL"));
    model.setRows(RepoListModel::rowsFor(*state));
    QCOMPARE(model.rowCount(), 2); // no section headers outside the "ALL" view
    state->setRepoSearchQuery(QStringLiteral("zzz"));
    model.setRows(RepoListModel::rowsFor(*state));
    // With a repository search that matches nothing the model has no rows, and no header is left.
    QCOMPARE(model.rowCount(), 0);
}

// A core application is enough: no widget is created here.
BROWSER_TEST_MAIN(TestBitbucketState, QCoreApplication)
#include "tst_bitbucketstate.moc"

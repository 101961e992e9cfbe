/*
 * Checks GitCorrelationCache against a sandboxed server that records every request and can be made
 * to fail or answer slowly. Each test builds a cache over the shared settings store, whose presets
 * name four repositories, and hands it card keys through scan(). It then polls isResolved() or
 * isWaiting() while the event loop runs, reads target() for the matched repository, ref and
 * details, and counts the recorded requests. The counts show that branch and commit lists are
 * fetched once per repository and reused, that failed lists are fetched again only after
 * retryFailed(), and that an in-flight fetch keeps the cache alive.
 */
#include "../connectors/SandboxFixture.h"
#include "BrowserTestMain.h"

#include "browsers/jira/GitCorrelationCache.h"
#include "connectors/NativeBitbucketService.h"
#include "store/SettingsStore.h"

#include <QCoreApplication>
#include <QSignalSpy>

namespace {

// Request patterns for requestsMatching(); the trailing `$` ties each one to the end of a request
// path, so only list requests are counted, whichever repository they belong to.
const QString BranchLists = QStringLiteral("/refs/branches$");
const QString CommitLists = QStringLiteral("/commits$");

// True only when every key has been resolved, with or without a target; an empty list counts as
// true.
bool allResolved(const GitCorrelationCache& cache, const QStringList& keys)
{
    for (const QString& key : keys) {
        if (!cache.isResolved(key))
            return false;
    }
    return true;
}

QStringList keysOfScaleBoard()
{
    // Fifty cards of a board none of the presets' repositories mentions, and three that are.
    QStringList keys;
    // SCA-1 to SCA-50, fifty keys that share one prefix; with the three below the list holds 53
    // keys.
    for (int i = 1; i <= 50; ++i)
        keys << QStringLiteral("SCA-%1").arg(i);
    keys << QStringLiteral("TBHS-340") << QStringLiteral("VESTRIL-1743") << QStringLiteral("NL-102");
    return keys;
}

} // namespace

// Qt Test runs each private slot in turn; init() and cleanup() wrap every test function and every
// data row, so each one starts with a fresh sandbox and its own request log.
class TestGitCorrelation : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { prepareTestEnvironment(); }
    void init() { m_fixture.setUp(); }
    void cleanup() { m_fixture.tearDown(); }

    void oneFetchPerPresetRepository();
    void matchFollowsPresetOrder_data();
    void matchFollowsPresetOrder();
    void missIsNotAskedAgain();
    void failedListCountsAsEmptyUntilRetried();
    void waitingCardIsNotAskedTwice();
    void withoutPresetsNothingIsAsked();
    void droppedCacheMidFetchNeverCrashes();

private:
    SandboxFixture m_fixture;
};

void TestGitCorrelation::oneFetchPerPresetRepository()
{
    // The counts below assume exactly four presets; this stops a changed preset list from failing
    // them in a less obvious way.
    QCOMPARE(SettingsStore::shared().presets().size(), 4);
    auto cache = GitCorrelationCache::create(SettingsStore::shared());
    const QStringList keys = keysOfScaleBoard();
    for (const QString& key : keys)
        cache->scan(key);
    // QTRY_VERIFY keeps running the event loop until the condition holds or Qt's default timeout
    // runs out, so the replies can arrive.
    QTRY_VERIFY(allResolved(*cache, keys));
    // Four preset repositories: one branch list and one commit list each, however many cards.
    QCOMPARE(m_fixture.sandbox().requestsMatching(BranchLists).size(), 4);
    QCOMPARE(m_fixture.sandbox().requestsMatching(CommitLists).size(), 4);
    // 4 branch lists + 4 commit lists = 8, so the 53 scans caused no other request at all.
    QCOMPARE(m_fixture.sandbox().requests().size(), 8);
    QVERIFY(cache->target(QStringLiteral("TBHS-340")));
    QVERIFY(cache->target(QStringLiteral("VESTRIL-1743")));
    QVERIFY(cache->target(QStringLiteral("NL-102")));
    QVERIFY(!cache->target(QStringLiteral("SCA-7")));
}

void TestGitCorrelation::matchFollowsPresetOrder_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("repo");
    QTest::addColumn<QString>("ref");
    QTest::addColumn<QString>("details");
    // TBHS-340 is both a branch and a commit message of the first preset's repository.
    QTest::newRow("branch before commit") << "TBHS-340"
                                          << "q7lab/tavrobank-api-hr-app"
                                          << "feature/TBHS-340-login"
                                          << "Branch: feature/TBHS-340-login";
    // The cache is handed the raw text; isResolved() and targetFound below use the same untrimmed
    // key, so the normalising happens inside the cache for every lookup.
    QTest::newRow("key trimmed and upper-cased") << " \ttbhs-340 "
                                                 << "q7lab/tavrobank-api-hr-app"
                                                 << "feature/TBHS-340-login"
                                                 << "Branch: feature/TBHS-340-login";
    // VESTRIL-1748 is a commit of the first preset and a branch of the third: presets go first.
    QTest::newRow("an earlier preset's commit before a later one's branch")
        << "VESTRIL-1748"
        << "q7lab/tavrobank-api-hr-app" << QString() << "Commit: %1 - VESTRIL-1748 Prepare payroll export";
    QTest::newRow("commit of the fourth preset")
        << "VESTRIL-1743"
        << "q7lab/norvik-labor-web" << QString() << "Commit: %1 - VESTRIL-1743 Align the timesheet grid";
    // TBHS-34 is not a card of the branch, only a substring of "feature/TBHS-340-login", so
    // matching is by containment rather than by whole key.
    QTest::newRow("containment: a shorter key matches") << "TBHS-34"
                                                        << "q7lab/tavrobank-api-hr-app"
                                                        << "feature/TBHS-340-login"
                                                        << "Branch: feature/TBHS-340-login";
}

void TestGitCorrelation::matchFollowsPresetOrder()
{
    QFETCH(QString, key);
    QFETCH(QString, repo);
    QFETCH(QString, ref);
    QFETCH(QString, details);
    auto cache = GitCorrelationCache::create(SettingsStore::shared());
    // Counts targetFound emissions, so a key that matches more than once still has to announce a
    // single target.
    QSignalSpy found(cache.get(), &GitCorrelationCache::targetFound);
    cache->scan(key);
    QTRY_VERIFY(cache->isResolved(key));
    const auto target = cache->target(key);
    QVERIFY(target);
    QCOMPARE(found.count(), 1);
    // The signal carries the key exactly as it was passed to scan(), padding and lower case
    // included.
    QCOMPARE(found.first().first().toString(), key);
    QCOMPARE(target->repoSlug, repo);
    // An empty ref column marks a commit match, whose ref is a hash that the data row cannot fix
    // in advance.
    if (ref.isEmpty()) {
        // A commit gives its short hash.
        QCOMPARE(target->ref.size(), 7);
        // The hash goes into the %1 of the expected details, for example "Commit: abc1234 -
        // VESTRIL-1748 Prepare payroll export".
        QCOMPARE(target->details, details.arg(target->ref));
    } else {
        QCOMPARE(target->ref, ref);
        QCOMPARE(target->details, details);
    }
}

void TestGitCorrelation::missIsNotAskedAgain()
{
    auto cache = GitCorrelationCache::create(SettingsStore::shared());
    cache->scan(QStringLiteral("NOPE-1"));
    QTRY_VERIFY(cache->isResolved(QStringLiteral("NOPE-1")));
    QVERIFY(!cache->target(QStringLiteral("NOPE-1")));
    const qsizetype asked = m_fixture.sandbox().requests().size();
    // A miss needs every list: 4 repositories × 2 lists = 8 requests.
    QCOMPARE(asked, 8);
    // The card scrolls out of view and back, and a new card comes: the lists are at hand.
    cache->scan(QStringLiteral("NOPE-1"));
    cache->scan(QStringLiteral("TBHS-341"));
    // A new key may resolve at once from the lists already held, or wait for a later turn of the
    // event loop; either is accepted.
    QVERIFY(cache->isResolved(QStringLiteral("TBHS-341")) || cache->isWaiting(QStringLiteral("TBHS-341")));
    QTRY_VERIFY(cache->isResolved(QStringLiteral("TBHS-341")));
    QCOMPARE(cache->target(QStringLiteral("TBHS-341"))->ref, QStringLiteral("feature/TBHS-341-email"));
    // Neither the repeated miss nor the new card caused a request.
    QCOMPARE(m_fixture.sandbox().requests().size(), asked);
}

void TestGitCorrelation::failedListCountsAsEmptyUntilRetried()
{
    // Makes the first preset repository's branch list answer with HTTP 500.
    SandboxFault refused;
    refused.kind = SandboxFault::Kind::Status;
    refused.status = 500;
    m_fixture.sandbox().setFault(QStringLiteral("tavrobank-api-hr-app/refs/branches$"), refused);
    auto cache = GitCorrelationCache::create(SettingsStore::shared());
    cache->scan(QStringLiteral("TBHS-340"));
    // The key still resolves: the failed list is treated as empty instead of keeping the card
    // waiting.
    QTRY_VERIFY(cache->isResolved(QStringLiteral("TBHS-340")));
    // Without the first repository's branches, its commit matches.
    const auto viaCommit = cache->target(QStringLiteral("TBHS-340"));
    QVERIFY(viaCommit);
    QVERIFY2(viaCommit->details.startsWith(QStringLiteral("Commit: ")), qPrintable(viaCommit->details));
    cache->scan(QStringLiteral("NOPE-2"));
    QTRY_VERIFY(cache->isResolved(QStringLiteral("NOPE-2")));
    // The second card did not re-ask the failed list; the shorter pattern matches only that
    // repository's branch list.
    QCOMPARE(m_fixture.sandbox().requestsMatching(QStringLiteral("hr-app/refs/branches$")).size(), 1);

    // A reload asks for the failed list once more, and for nothing else.
    m_fixture.sandbox().clearFaults();
    cache->retryFailed();
    // retryFailed() drops earlier misses, since the list that failed might have held their match.
    QVERIFY(!cache->isResolved(QStringLiteral("NOPE-2")));
    cache->scan(QStringLiteral("NOPE-2"));
    cache->scan(QStringLiteral("TBHS-341"));
    QTRY_VERIFY(cache->isResolved(QStringLiteral("NOPE-2")) && cache->isResolved(QStringLiteral("TBHS-341")));
    QCOMPARE(m_fixture.sandbox().requestsMatching(QStringLiteral("hr-app/refs/branches$")).size(), 2);
    // 8 from the first round + 1 retried branch list = 9; the lists that had succeeded are not
    // asked for again.
    QCOMPARE(m_fixture.sandbox().requests().size(), 9);
    // A target found before stays what it was.
    QCOMPARE(cache->target(QStringLiteral("TBHS-340")), viaCommit);
}

void TestGitCorrelation::waitingCardIsNotAskedTwice()
{
    // times = 1 applies the 1.5 s delay to the first request whose path matches "/bitbucket/" and
    // to none after it.
    SandboxFault slow; // the first list only
    slow.latencyMs = 1500;
    slow.times = 1;
    m_fixture.sandbox().setFault(QStringLiteral("/bitbucket/"), slow);
    auto cache = GitCorrelationCache::create(SettingsStore::shared());
    // Ten scans of two keys while nothing has been answered yet.
    for (int round = 0; round < 5; ++round) {
        cache->scan(QStringLiteral("TBHS-340"));
        cache->scan(QStringLiteral("PAY-204"));
    }
    QVERIFY(cache->isWaiting(QStringLiteral("TBHS-340")));
    // Only one request is in flight while the slow one is pending: lists are fetched one at a
    // time, and repeated scans of waiting keys add nothing.
    QTRY_COMPARE(m_fixture.sandbox().requests().size(), 1); // the first list, asked once
    QTRY_VERIFY(cache->isResolved(QStringLiteral("PAY-204")));
    // PAY-204 is in no preset repository: every list asked once, one after another.
    QCOMPARE(m_fixture.sandbox().requests().size(), 8);
    QVERIFY(cache->target(QStringLiteral("TBHS-340")));
    QVERIFY(!cache->target(QStringLiteral("PAY-204")));
}

void TestGitCorrelation::withoutPresetsNothingIsAsked()
{
    const QList<ProjectPreset> presets = SettingsStore::shared().presets();
    // SettingsStore::shared() outlives this test, so the presets are saved here and put back at
    // the end.
    SettingsStore::shared().setPresets({});
    auto cache = GitCorrelationCache::create(SettingsStore::shared());
    cache->scan(QStringLiteral("TBHS-340"));
    cache->scan(QString());
    // With no presets both keys resolve at once, the empty key included, and nothing is fetched.
    QVERIFY(cache->isResolved(QStringLiteral("TBHS-340")));
    QVERIFY(cache->isResolved(QString()));
    QVERIFY(m_fixture.sandbox().requests().isEmpty());
    SettingsStore::shared().setPresets(presets);
}

void TestGitCorrelation::droppedCacheMidFetchNeverCrashes()
{
    SandboxFault slow;
    slow.latencyMs = 200;
    m_fixture.sandbox().setFault(QStringLiteral("/bitbucket/"), slow);
    // Watches the cache's lifetime without owning it.
    std::weak_ptr<GitCorrelationCache> watch;
    {
        auto cache = GitCorrelationCache::create(SettingsStore::shared());
        watch = cache;
        cache->scan(QStringLiteral("TBHS-341"));
    }
    // The test's only shared_ptr is gone, but something else still owns the cache while its 200 ms
    // fetch is pending.
    QVERIFY(!watch.expired());
    // The cache must be released once the fetch ends; the test passes only if this also happens
    // without a crash.
    QTRY_VERIFY_WITH_TIMEOUT(watch.expired(), 10000);
}

BROWSER_TEST_MAIN(TestGitCorrelation, QCoreApplication)
#include "tst_gitcorrelation.moc"

/*
 * Drives SystemKeyring's read, write and remove against a real GNOME Keyring Secret Service on a
 * private session bus that KeyringSession sets up. initTestCase starts only the bus, so the first
 * test sees nothing owning the Secret Service name. Every later test starts with REQUIRE_KEYRING,
 * which starts the daemon through needKeyring the first time it succeeds and remembers that in
 * m_keyringUp. QtTest runs the slots in declaration order, and the tests rely on it: one test
 * leaves the keyring locked and the last one stops the daemon. Results come from the app's
 * coroutines through awaitTask and are checked against lookups and stores the session makes from
 * outside the app.
 */
#include "KeyringSession.h"

#include "TestSupport.h"
#include "platform/SystemKeyring.h"

#include <QDBusConnection>
#include <QTest>

using Status = SystemKeyring::Status;

// Without the keyring daemon these tests cannot run: CI must have it, elsewhere they are skipped.
#define REQUIRE_KEYRING()                                                                                              \
    do {                                                                                                               \
        if (!needKeyring()) {                                                                                          \
            if (KeyringSession::requiredHere())                                                                        \
                QFAIL("gnome-keyring-daemon could not be started");                                                    \
            QSKIP("gnome-keyring-daemon could not be started");                                                        \
        }                                                                                                              \
    } while (false)

// QtKeychain against a real Secret Service (GNOME Keyring) on a private session bus.
class TestSystemKeyring : public QObject
{
    Q_OBJECT

    KeyringSession m_session;
    // True once startKeyring has succeeded. A test that stops the daemon clears it by hand, so a
    // later needKeyring would try to start the daemon again instead of trusting a stale flag.
    bool m_keyringUp = false;

    // Blocks on the coroutine through awaitTask. When that gives no result, the caller gets a
    // Failed result with the reason "timed out" rather than an empty optional, so a hung keyring
    // call fails the test's status comparison.
    static SystemKeyring::Result run(QCoro::Task<SystemKeyring::Result> task)
    {
        const std::optional<SystemKeyring::Result> result = awaitTask(std::move(task));
        if (!result)
            return {Status::Failed, {}, QStringLiteral("timed out")};
        return *result;
    }

    // Only success is cached. After a failed start, each test that needs the keyring tries again
    // and logs why in a warning, so the CI output shows the reason for every failure or skip.
    bool needKeyring()
    {
        if (m_keyringUp)
            return true;
        QString why;
        m_keyringUp = m_session.startKeyring(&why);
        if (!m_keyringUp)
            qWarning("No keyring for this test: %s", qPrintable(why));
        return m_keyringUp;
    }

private slots:
    // Without a bus nothing here can run, so a failure is fatal under CI and a skip elsewhere. The
    // sessionBus check connects lazily on its first call, so it reaches the private bus only
    // because startBus has already changed DBUS_SESSION_BUS_ADDRESS.
    void initTestCase()
    {
        prepareTestEnvironment();
        QString why;
        if (!m_session.startBus(&why)) {
            if (KeyringSession::requiredHere())
                QFAIL(qPrintable(why));
            QSKIP(qPrintable(why));
        }
        QVERIFY(QDBusConnection::sessionBus().isConnected());
    }

    // Runs first, while nothing owns the Secret Service name on the bus.
    void withoutSecretServiceEveryOperationSaysUnavailable()
    {
        // Only the bus is up, so isAvailable must be false and the display name must carry no
        // provider in parentheses.
        QVERIFY(!SystemKeyring::isAvailable());
        QCOMPARE(SystemKeyring::displayName(), QStringLiteral("System keyring"));
        // The three operations run in order and each must answer Unavailable, not NotFound or
        // Failed, with a reason that names the Secret Service. The write's secret is never stored
        // anywhere.
        for (const SystemKeyring::Result& result :
             {run(SystemKeyring::read(QStringLiteral("jira"))),
              run(SystemKeyring::write(QStringLiteral("jira"), QStringLiteral("never-stored"))),
              run(SystemKeyring::remove(QStringLiteral("jira")))}) {
            QCOMPARE(result.status, Status::Unavailable);
            QVERIFY(result.reason.contains(QLatin1String("Secret Service")));
        }
    }

    void namesTheServiceThatAnswers()
    {
        // From here the daemon is running and unlocked with its throw-away password, unless an
        // earlier test stopped it.
        REQUIRE_KEYRING();
        QVERIFY(SystemKeyring::isAvailable());
        // The provider name reflects the daemon answering on this bus, and displayName appends it
        // in parentheses to the plain name checked in the first test.
        QCOMPARE(SystemKeyring::providerName(), QStringLiteral("GNOME Keyring"));
        QCOMPARE(SystemKeyring::displayName(), QStringLiteral("System keyring (GNOME Keyring)"));
    }

    void storeReadReplaceRemove_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        // Three accounts with different secrets. One row has characters outside ASCII and Latin-1,
        // which must come back unchanged through both the app's read and the outside lookup.
        QTest::newRow("jira") << QStringLiteral("jira") << QStringLiteral("jira-token-1")
                              << QStringLiteral("jira-token-2");
        QTest::newRow("bitbucket, non-ASCII")
            << QStringLiteral("bitbucket") << QStringLiteral("pässwörd-€") << QStringLiteral("späteres-ö");
        QTest::newRow("jenkins") << QStringLiteral("jenkins") << QStringLiteral("11aa22bb") << QStringLiteral("33cc");
    }

    void storeReadReplaceRemove()
    {
        REQUIRE_KEYRING();
        QFETCH(QString, account);
        QFETCH(QString, first);
        QFETCH(QString, second);

        // Each row must start with no item for its account. The rows use different accounts, and
        // each row removes its item at the end.
        QCOMPARE(run(SystemKeyring::read(account)).status, Status::NotFound);

        QVERIFY(run(SystemKeyring::write(account, first)).ok());
        const SystemKeyring::Result read = run(SystemKeyring::read(account));
        QVERIFY(read.ok());
        QCOMPARE(read.value, first);
        // Another program finds it under the service name and the account.
        QCOMPARE(m_session.lookup(account), std::optional<QString>(first));

        // Replacing keeps one item with the later value.
        QVERIFY(run(SystemKeyring::write(account, second)).ok());
        // The app's read and the outside lookup must both return the second value. Disagreement
        // would show a write that added an item next to the old one instead of replacing it.
        QCOMPARE(run(SystemKeyring::read(account)).value, second);
        QCOMPARE(m_session.lookup(account), std::optional<QString>(second));

        QVERIFY(run(SystemKeyring::remove(account)).ok());
        QCOMPARE(run(SystemKeyring::read(account)).status, Status::NotFound);
        // A nullopt lookup means secret-tool found no item, so the remove reached the Secret
        // Service and did not just clear some in-process state.
        QCOMPARE(m_session.lookup(account), std::nullopt);
    }

    // Secrets an earlier version filed under QtKeychain's attributes are read, and moved to
    // Velm's own: the old item goes only once the new one is stored.
    void readsAndMovesSecretsFiledTheEarlierWay()
    {
        REQUIRE_KEYRING();
        using Filing = KeyringSession::Filing;
        // The secret is stored only under the earlier attributes, so the read can succeed only
        // through the fallback for earlier filings.
        QVERIFY(m_session.store(QStringLiteral("bitbucket"), QStringLiteral("earlier-secret"), Filing::Earlier));
        const SystemKeyring::Result read = run(SystemKeyring::read(QStringLiteral("bitbucket")));
        QVERIFY(read.ok());
        QCOMPARE(read.value, QStringLiteral("earlier-secret"));
        // After that one read, the item answers under the current attributes and no longer under
        // the earlier ones, so the read both copied and removed it.
        QCOMPARE(m_session.lookup(QStringLiteral("bitbucket")),
                 std::optional<QString>(QStringLiteral("earlier-secret")));
        QCOMPARE(m_session.lookup(QStringLiteral("bitbucket"), Filing::Earlier), std::nullopt);
        // Removes the moved item so that no later test finds a bitbucket secret left over from
        // this one.
        QVERIFY(run(SystemKeyring::remove(QStringLiteral("bitbucket"))).ok());
    }

    // A locked keyring asks for its unlock prompt; where none can show, the answer is a refusal,
    // never an empty secret. (The keyring stays locked for the rest of this test.)
    void lockedKeyringRefuses()
    {
        REQUIRE_KEYRING();
        // An item exists before locking, so a Denied answer below cannot come from a missing item.
        QVERIFY(run(SystemKeyring::write(QStringLiteral("jira"), QStringLiteral("before-lock"))).ok());
        // The login keyring stays locked from here on. Only stopKeyring and startKeyring would
        // unlock it, and the next test stops the daemon.
        QVERIFY(m_session.lock());
        for (const SystemKeyring::Result& result :
             {run(SystemKeyring::read(QStringLiteral("jira"))),
              run(SystemKeyring::write(QStringLiteral("jira"), QStringLiteral("while-locked")))}) {
            // Both the read and the write must refuse with Denied, an empty value and a reason
            // mentioning the lock. QVERIFY2 prints the actual reason when it does not match.
            QCOMPARE(result.status, Status::Denied);
            QVERIFY(result.value.isEmpty());
            QVERIFY2(result.reason.contains(QLatin1String("locked")), qPrintable(result.reason));
        }
    }

    void keyringThatGoesAwayIsUnavailableNotEmpty()
    {
        REQUIRE_KEYRING();
        // Clears m_keyringUp so the flag matches the stopped daemon. A later needKeyring would
        // then start a fresh, unlocked one.
        m_session.stopKeyring();
        m_keyringUp = false;
        // Polls, because the Secret Service name can leave the bus only some time after the daemon
        // process ends.
        QTRY_VERIFY(!SystemKeyring::isAvailable());
        const SystemKeyring::Result read = run(SystemKeyring::read(QStringLiteral("jira")));
        // A service that vanished must read as Unavailable with no value, never as NotFound, which
        // a caller could take for an empty keyring.
        QCOMPARE(read.status, Status::Unavailable);
        QVERIFY(read.value.isEmpty());
    }
};

// Runs the slots without a GUI application object. QTest calls them in declaration order, which
// the lock and stop tests above depend on.
QTEST_GUILESS_MAIN(TestSystemKeyring)
#include "tst_systemkeyring.moc"

/*
 * Tests the encrypted vault file and how SettingsStore chooses between it and the system keyring,
 * including moving secrets from one to the other. initTestCase starts a private session bus once.
 * GNOME Keyring starts on that bus only when a test calls REQUIRE_KEYRING, so a test declared
 * before the first such test sees a bus with no Secret Service. Each test works in a
 * TemporaryHome, and the clock, login name and machine identifier are fixed, so the device key and
 * the names of set-aside files can be predicted. cleanup clears the injected move failure and the
 * recorded place, so no test inherits another's state.
 */
#include "StoreTestHelpers.h"
#include "TestSupport.h"

#include "../platform/KeyringSession.h"
#include "platform/Platform.h"
#include "platform/SystemKeyring.h"
#include "store/NativeKeychainService.h"
#include "store/Preferences.h"
#include "store/SettingsStore.h"
#include "store/StoreEvents.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include <pwd.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace StoreTest;

// Without the keyring daemon these tests cannot run: CI must have it, elsewhere they are skipped.
#define REQUIRE_KEYRING()                                                                                              \
    do {                                                                                                               \
        if (!keyringRunning()) {                                                                                       \
            if (KeyringSession::requiredHere())                                                                        \
                QFAIL("gnome-keyring-daemon could not be started");                                                    \
            QSKIP("gnome-keyring-daemon could not be started");                                                        \
        }                                                                                                              \
    } while (false)

// Qt runs private slots in the order they are declared, and the tests depend on it: the vault-only
// tests run before any REQUIRE_KEYRING test starts the daemon.
class VaultTest : public QObject
{
    Q_OBJECT

private:
    // A fixed clock makes the timestamp suffix of a set-aside file predictable, so tests can name
    // it exactly.
    const QDateTime pinnedNow = QDateTime(QDate(2026, 12, 13), QTime(9, 30, 0), Qt::UTC);
    // A private session bus from the start, GNOME Keyring on it while a test needs one.
    KeyringSession m_keyring;
    // Set once in initTestCase; while it is false, keyringRunning never tries to start the daemon.
    bool m_busUp = false;
    // Caches a successful start so the daemon is launched at most once. The unreachable-keyring
    // test clears it after stopping the daemon, so the next keyringRunning call starts it again.
    bool m_keyringUp = false;

    using Place = SettingsStore::SecretPlace;

    // Each key's text before the first underscore is the keyring account name. The non-ASCII Jira
    // value checks that encoding survives a round trip through the keyring.
    static QMap<QString, QString> sampleSecrets()
    {
        return {{QStringLiteral("jira_api_token"), QStringLiteral("jira-tök")},
                {QStringLiteral("bitbucket_password"), QStringLiteral("bb-pass")},
                {QStringLiteral("jenkins_api_token"), QStringLiteral("jk-123")}};
    }
    // Returns the text before the first underscore, e.g. "jira_api_token" gives "jira" and
    // "bitbucket_password" gives "bitbucket"; a key with no underscore comes back whole.
    static QString accountOf(const QString& vaultKey) { return vaultKey.section(QLatin1Char('_'), 0, 0); }

    // Starts the keyring daemon unless it runs; false when it cannot (the caller skips or fails).
    bool keyringRunning()
    {
        if (m_keyringUp)
            return true;
        QString why;
        // Without a bus there is nothing to start the daemon on, so the warning names the missing
        // bus instead of the start error.
        if (m_busUp)
            m_keyringUp = m_keyring.startKeyring(&why);
        if (!m_keyringUp)
            qWarning("No keyring for this test: %s", qPrintable(m_busUp ? why : QStringLiteral("no session bus")));
        return m_keyringUp;
    }

    void clearKeyring()
    {
        // Awaits each removal, so a later lookup cannot race an unfinished delete.
        for (const QString& key : sampleSecrets().keys())
            awaitTask(SystemKeyring::remove(accountOf(key)));
    }

    // Reads the keyring through the session's own lookup, not through SystemKeyring, and includes
    // only the accounts that are found. Comparing the result with sampleSecrets therefore checks
    // presence and value together, and an empty map means the keyring holds none of the three.
    QMap<QString, QString> keyringSecrets() const
    {
        QMap<QString, QString> found;
        for (const QString& key : sampleSecrets().keys()) {
            if (const std::optional<QString> value = m_keyring.lookup(accountOf(key)))
                found.insert(key, *value);
        }
        return found;
    }

    // The place is recorded in preferences of this test's own, so no other test sees it.
    QTemporaryDir m_preferencesDir;
    // The file lives inside the temporary directory, so it is deleted along with the test object.
    QString preferencesFile() const { return m_preferencesDir.filePath(QStringLiteral("Velm.conf")); }
    // nullopt means no place was ever recorded, which tests keep separate from a recorded "vault"
    // or "keyring".
    std::optional<QString> recordedPlace() const
    {
        return Preferences(preferencesFile()).string(Preferences::secretPlaceKey());
    }

private slots:
    // The clock override and the preferences path are set before any store exists, so every store
    // in every test uses them. A failed bus start only produces a warning, so the tests that don't
    // need the keyring still run.
    void initTestCase()
    {
        prepareTestEnvironment();
        Platform::setCurrentDateTimeOverride(pinnedNow);
        QVERIFY(m_preferencesDir.isValid());
        SettingsStore::usePreferencesFileForTests(preferencesFile());
        QString why;
        m_busUp = m_keyring.startBus(&why);
        if (!m_busUp)
            qWarning("No private session bus: %s", qPrintable(why));
    }

    void cleanup()
    {
        // Zero means no injected failure; the "to keyring" row with step 0 expects a clean move.
        SettingsStore::failMoveStepForTests(0);
        Preferences(preferencesFile()).remove(Preferences::secretPlaceKey());
    }

    // The login name and machine identifier feed the device key, so fixing them gives every test
    // the same key. takePending drains whatever StoreEvents still holds from the previous test.
    void init()
    {
        Platform::setLoginNameOverride(QStringLiteral("tester"));
        Platform::setMachineIdentifierOverride(QStringLiteral("0123456789abcdef0123456789abcdef"));
        StoreEvents::shared().takePending();
    }

    void keyFollowsTheAccountNotTheEnvironment()
    {
        // Clearing the override makes Platform::loginName do a real lookup, which the test
        // compares with the passwd entry for the current uid.
        Platform::setLoginNameOverride(QString());
        const passwd* account = getpwuid(getuid());
        QVERIFY(account && account->pw_name);
        const QByteArray user = qgetenv("USER");
        qputenv("USER", "someone-else");
        const QString underAnotherUser = Platform::loginName();
        // The key is computed with USER changed and again with USER unset; the two must be equal
        // and non-empty, which shows the key does not come from the environment.
        const QByteArray keyUnderAnotherUser = NativeKeychainService::deviceKey();
        qunsetenv("USER");
        const QByteArray keyWithoutUser = NativeKeychainService::deviceKey();
        // USER is restored before the comparisons, because a failing QCOMPARE returns early and
        // would otherwise leave the environment changed.
        if (user.isNull())
            qunsetenv("USER");
        else
            qputenv("USER", user);
        QCOMPARE(underAnotherUser, QString::fromLocal8Bit(account->pw_name));
        QCOMPARE(keyUnderAnotherUser, keyWithoutUser);
        QVERIFY(!keyWithoutUser.isEmpty());
    }

    // The vault path is a symlink to a file that would decrypt and that others can read. Reading
    // through the link must return nothing. A save must rename the link itself aside, put a
    // regular 0600 file in its place, and leave the target's bytes and 0644 mode untouched.
    void linkedVaultIsSetAsideAndItsTargetUntouched()
    {
        TemporaryHome home;
        // A vault that would open, reached through a link, with a mode of its own.
        const QString target = home.path() + QStringLiteral("/vault-elsewhere.enc");
        QVERIFY(writeAll(target,
                         NativeKeychainService::seal(R"({"jira_api_token":"t"})", NativeKeychainService::deviceKey())));
        QVERIFY(QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ReadGroup | QFileDevice::ReadOther));
        const QByteArray content = readAll(target);
        QVERIFY(QDir().mkpath(home.dataDirectory()));
        const QString link = home.dataDirectory() + QStringLiteral("/vault.enc");
        QVERIFY(QFile::link(target, link));

        NativeKeychainService vault;
        // The store was just constructed. Construction narrows the mode of an existing vault, but
        // it must not follow the link to do so.
        QCOMPARE(mode(target), 0644);
        QVERIFY(!vault.getSecret(QStringLiteral("jira_api_token")));

        QSignalSpy setAside(&StoreEvents::shared(), &StoreEvents::fileSetAside);
        QVERIFY(vault.saveSecret(QStringLiteral("bitbucket_password"), QStringLiteral("b")));
        // The aside name is the vault path plus ".unreadable-" plus the pinned UTC time in compact
        // form. What is renamed is the link itself, so it still points at the target.
        const QString kept = link + QStringLiteral(".unreadable-20261213T093000Z");
        QCOMPARE(linkTarget(kept), target);
        QCOMPARE(setAside.size(), 1);
        // The signal carries the original path and the new path, and it fires once per file set
        // aside.
        QCOMPARE(setAside.first(), (QVariantList{link, kept}));
        QVERIFY(!QFileInfo(link).isSymLink());
        QCOMPARE(mode(link), ownerReadWrite);
        QCOMPARE(vault.getSecret(QStringLiteral("bitbucket_password")), std::optional<QString>(QStringLiteral("b")));
        QCOMPARE(readAll(target), content);
        QCOMPARE(mode(target), 0644);
    }

    void freshVaultIsEmptyAndFirstSaveCreatesPrivateFiles()
    {
        TemporaryHome home;
        // A zero umask means the 0600 file and 0700 directory modes must come from the code, not
        // from the umask. The old umask is restored once the first save has run.
        const mode_t previous = umask(0);
        NativeKeychainService vault;
        QVERIFY(!vault.getSecret(QStringLiteral("jira_api_token")));
        QVERIFY(!vault.hasSecret(QStringLiteral("jira_api_token")));
        QVERIFY(vault.saveSecret(QStringLiteral("jira_api_token"), QStringLiteral("t")));
        umask(previous);
        QCOMPARE(vault.vaultFile(), home.dataDirectory() + QStringLiteral("/vault.enc"));
        QCOMPARE(mode(vault.vaultFile()), ownerReadWrite);
        QCOMPARE(mode(home.dataDirectory()), ownerAll);
        // nonce + compact {"jira_api_token":"t"} + tag
        QCOMPARE(readAll(vault.vaultFile()).size(), 12 + 22 + 16);
    }

    void roundTrip_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("ascii") << QStringLiteral("ATATT3xFfGF0-token");
        QTest::newRow("non-ascii") << QStringLiteral("P\u00e4ssw\u00f6rd \u65e5\u672c \U0001F511 \"quoted\" \\ end");
        // For an empty value, getSecret still returns it, but hasSecret reports false.
        QTest::newRow("empty") << QString();
    }

    void roundTrip()
    {
        QFETCH(QString, value);
        TemporaryHome home;
        NativeKeychainService vault;
        // A second key is saved first to check that a later save rewrites the whole object without
        // dropping other entries.
        QVERIFY(vault.saveSecret(QStringLiteral("other"), QStringLiteral("kept")));
        QVERIFY(vault.saveSecret(QStringLiteral("key"), value));
        QCOMPARE(vault.getSecret(QStringLiteral("key")), std::optional<QString>(value));
        QCOMPARE(vault.hasSecret(QStringLiteral("key")), !value.isEmpty());
        QCOMPARE(vault.getSecret(QStringLiteral("other")), std::optional<QString>(QStringLiteral("kept")));

        // The plaintext is the compact JSON object, under the key derived for this user and machine.
        const auto plaintext =
            NativeKeychainService::open(readAll(vault.vaultFile()), NativeKeychainService::deviceKey());
        QVERIFY(plaintext);
        const QJsonObject object = QJsonDocument::fromJson(*plaintext).object();
        QCOMPARE(object.value(QStringLiteral("key")).toString(), value);
        // Re-serialising the parsed object must reproduce the plaintext byte for byte, which shows
        // the vault stores compact JSON.
        QCOMPARE(*plaintext, QJsonDocument(object).toJson(QJsonDocument::Compact));
    }

    void everyWriteUsesAFreshNonceAndKeepsTheLaterValue()
    {
        TemporaryHome home;
        NativeKeychainService vault;
        QVERIFY(vault.saveSecret(QStringLiteral("k"), QStringLiteral("same")));
        const QByteArray first = readAll(vault.vaultFile());
        QVERIFY(vault.saveSecret(QStringLiteral("k"), QStringLiteral("same")));
        const QByteArray second = readAll(vault.vaultFile());
        // The same value gives the same plaintext, so the sizes match. Both the 12-byte nonce and
        // everything after it must still differ between the two writes.
        QCOMPARE(first.size(), second.size());
        QVERIFY(first.left(12) != second.left(12));
        QVERIFY(first.mid(12) != second.mid(12));
        QVERIFY(vault.saveSecret(QStringLiteral("k"), QStringLiteral("later")));
        QCOMPARE(vault.getSecret(QStringLiteral("k")), std::optional<QString>(QStringLiteral("later")));
    }

    void permissionsAreRestored()
    {
        TemporaryHome home;
        NativeKeychainService vault;
        QVERIFY(vault.saveSecret(QStringLiteral("k"), QStringLiteral("v")));
        // The mode is widened to 0644 by hand so the next construction has something to narrow.
        QVERIFY(QFile::setPermissions(vault.vaultFile(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                             QFileDevice::ReadGroup | QFileDevice::ReadOther));
        // Construction narrows an existing file...
        NativeKeychainService reopened;
        QCOMPARE(mode(vault.vaultFile()), ownerReadWrite);
        // ...and so does every write.
        QVERIFY(QFile::setPermissions(vault.vaultFile(),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther));
        QVERIFY(reopened.saveSecret(QStringLiteral("k"), QStringLiteral("w")));
        QCOMPARE(mode(vault.vaultFile()), ownerReadWrite);
    }

    void deleteOfAnAbsentKeyStillWrites()
    {
        TemporaryHome home;
        NativeKeychainService vault;
        QVERIFY(vault.saveSecret(QStringLiteral("k"), QStringLiteral("v")));
        const QByteArray before = readAll(vault.vaultFile());
        // Deleting a key that is absent still returns true and rewrites the file. Because each
        // write uses a fresh nonce, the bytes change even though the content does not.
        QVERIFY(vault.deleteSecret(QStringLiteral("absent")));
        QVERIFY(readAll(vault.vaultFile()) != before);
        QCOMPARE(vault.getSecret(QStringLiteral("k")), std::optional<QString>(QStringLiteral("v")));
        QVERIFY(vault.deleteSecret(QStringLiteral("k")));
        QVERIFY(!vault.getSecret(QStringLiteral("k")));
        // {} sealed: 12 + 2 + 16
        QCOMPARE(readAll(vault.vaultFile()).size(), 30);
    }

    void writeFailureIsReported()
    {
        TemporaryHome home;
        // A plain file where the data directory belongs: nothing can be created below it.
        QVERIFY(writeAll(home.dataDirectory(), "not a directory"));
        NativeKeychainService vault;
        QVERIFY(!vault.saveSecret(QStringLiteral("k"), QStringLiteral("v")));
        QVERIFY(!vault.deleteSecret(QStringLiteral("k")));
        // The obstructing file must stay as it is: a failed write neither replaces it nor sets it
        // aside.
        QCOMPARE(readAll(home.dataDirectory()), QByteArray("not a directory"));
    }

    void undecodableVaultReadsEmptyAndIsMovedAside_data()
    {
        QTest::addColumn<QString>("damage");
        // 27 bytes is one less than the 28-byte box for an empty plaintext, so the file is shorter
        // than any valid box.
        QTest::newRow("27 bytes") << QStringLiteral("truncate27");
        QTest::newRow("tag cut short") << QStringLiteral("dropLastByte");
        // Byte 14 lies past the 12-byte nonce, so the flip lands in the ciphertext.
        QTest::newRow("ciphertext bit flipped") << QStringLiteral("flip");
        // The foreign-key rows leave the bytes alone and change the login name or machine
        // identifier instead, so the derived key no longer matches.
        QTest::newRow("other user's key") << QStringLiteral("foreignUser");
        QTest::newRow("other machine's key") << QStringLiteral("foreignMachine");
        // The box is sealed correctly, but one value is a number. The test expects the whole vault
        // to read as empty, not just that entry to be skipped.
        QTest::newRow("number among the values") << QStringLiteral("numberValue");
        QTest::newRow("array plaintext") << QStringLiteral("arrayPlaintext");
    }

    void undecodableVaultReadsEmptyAndIsMovedAside()
    {
        QFETCH(QString, damage);
        TemporaryHome home;
        NativeKeychainService vault;
        QVERIFY(vault.saveSecret(QStringLiteral("jira_api_token"), QStringLiteral("secret-1")));
        QVERIFY(vault.saveSecret(QStringLiteral("bitbucket_password"), QStringLiteral("secret-2")));
        QByteArray bytes = readAll(vault.vaultFile());

        if (damage == QLatin1String("truncate27")) {
            bytes.truncate(27);
        } else if (damage == QLatin1String("dropLastByte")) {
            bytes.chop(1);
        } else if (damage == QLatin1String("flip")) {
            bytes[14] = static_cast<char>(bytes.at(14) ^ 0x01);
        } else if (damage == QLatin1String("foreignUser") || damage == QLatin1String("foreignMachine")) {
            if (damage == QLatin1String("foreignUser"))
                Platform::setLoginNameOverride(QStringLiteral("someone-else"));
            else
                Platform::setMachineIdentifierOverride(QStringLiteral("fedcba9876543210fedcba9876543210"));
        } else if (damage == QLatin1String("numberValue")) {
            bytes = NativeKeychainService::seal(R"({"jira_api_token":"secret-1","n":1})",
                                                NativeKeychainService::deviceKey());
        } else {
            bytes = NativeKeychainService::seal(R"(["secret-1"])", NativeKeychainService::deviceKey());
        }
        // In the foreign-key cases this writes back the same bytes; only the key has changed.
        QVERIFY(writeAll(vault.vaultFile(), bytes));
        const QByteArray onDisk = readAll(vault.vaultFile());

        QVERIFY(!vault.getSecret(QStringLiteral("jira_api_token")));
        QVERIFY(!vault.hasSecret(QStringLiteral("bitbucket_password")));
        // Reading an undecodable vault must not move it; nothing is set aside until a write
        // happens.
        QVERIFY(entries(home.dataDirectory(), QStringLiteral("vault.enc.unreadable")).isEmpty());

        // The first write after the damage renames the damaged file aside and starts a fresh vault
        // holding only the new secret.
        QVERIFY(vault.saveSecret(QStringLiteral("jenkins_api_token"), QStringLiteral("secret-3")));
        const QString aside = home.dataDirectory() + QStringLiteral("/vault.enc.unreadable-20261213T093000Z");
        QCOMPARE(readAll(aside), onDisk);
        QCOMPARE(vault.getSecret(QStringLiteral("jenkins_api_token")),
                 std::optional<QString>(QStringLiteral("secret-3")));
        QVERIFY(!vault.getSecret(QStringLiteral("jira_api_token")));

        // A second damaged vault in the same second keeps the first one aside as well.
        QVERIFY(writeAll(vault.vaultFile(), "garbage"));
        QVERIFY(vault.deleteSecret(QStringLiteral("x")));
        QCOMPARE(readAll(aside), onDisk);
        QCOMPARE(readAll(aside + QStringLiteral("-1")), QByteArray("garbage"));
    }

    void missingMachineIdentifierUsesTheFixedFallback()
    {
        // An empty identifier must fall back to a fixed value instead of producing a key without
        // machine input.
        Platform::setMachineIdentifierOverride(QString());
        const QByteArray withFallback = NativeKeychainService::deviceKey();
        // The expected material is spelled out in full, including the login name "tester" set in
        // init, so any change to how the key input is composed fails this test.
        const QByteArray material = QByteArray("KorvaneDeviceVaultKey-v1-tester-KORVANE-FALLBACK-MACHINE-1");
        QCOMPARE(withFallback, QCryptographicHash::hash(material, QCryptographicHash::Sha256));
        Platform::setMachineIdentifierOverride(QStringLiteral("abc"));
        QVERIFY(NativeKeychainService::deviceKey() != withFallback);
    }

    void openRejectsTamperedBoxes()
    {
        const QByteArray key = NativeKeychainService::deviceKey();
        const QByteArray box = NativeKeychainService::seal("{}", key);
        // 12 nonce + 2 plaintext + 16 tag = 30.
        QCOMPARE(box.size(), 30);
        QCOMPARE(NativeKeychainService::open(box, key), std::optional<QByteArray>("{}"));
        // 27 bytes is shorter than the smallest valid box, which is 28.
        QVERIFY(!NativeKeychainService::open(box.left(27), key));
        QByteArray badTag = box;
        // Byte 29 is the last byte of the 30-byte box, inside the tag.
        badTag[29] = static_cast<char>(badTag.at(29) ^ 0x80);
        QVERIFY(!NativeKeychainService::open(badTag, key));
        QByteArray badNonce = box;
        // Flipping a nonce bit must also make open fail, so the nonce is covered by the
        // authentication.
        badNonce[0] = static_cast<char>(badNonce.at(0) ^ 0x01);
        QVERIFY(!NativeKeychainService::open(badNonce, key));
        const QByteArray empty = NativeKeychainService::seal(QByteArray(), key);
        QCOMPARE(empty.size(), 28);
        // An empty plaintext seals to 28 bytes and opens to an empty array, not to nullopt, so
        // empty is told apart from failure.
        QCOMPARE(NativeKeychainService::open(empty, key), std::optional<QByteArray>(QByteArray()));
    }

    // Runs before the keyring daemon starts: the session has a bus but no Secret Service.
    void withoutSecretServiceTheVaultKeepsTheSecrets()
    {
        TemporaryHome home;
        SettingsStore fresh;
        // With no Secret Service on the bus, a fresh store picks the vault, and it records no
        // place.
        QCOMPARE(fresh.secretPlace(), Place::Vault);
        QCOMPARE(SettingsStore::placeName(fresh.secretPlace()), QStringLiteral("Encrypted vault file"));
        QCOMPARE(recordedPlace(), std::nullopt);

        fresh.setJiraApiToken(QStringLiteral("stays-in-vault"));
        QVERIFY(fresh.save().ok());
        // The move to the keyring fails with an error naming the Secret Service. The store keeps
        // the vault, the secret stays in it, and still no place is recorded.
        const std::optional<SettingsStore::MoveOutcome> moved = awaitTask(fresh.moveSecretsTo(Place::Keyring));
        QVERIFY(moved);
        QVERIFY(!moved->ok());
        QVERIFY2(moved->error.contains(QLatin1String("Secret Service")), qPrintable(moved->error));
        QCOMPARE(fresh.secretPlace(), Place::Vault);
        QCOMPARE(NativeKeychainService(home.dataDirectory()).getSecret(QStringLiteral("jira_api_token")),
                 std::optional<QString>(QStringLiteral("stays-in-vault")));
        QCOMPARE(recordedPlace(), std::nullopt);
    }

    void freshInstallKeepsSecretsInTheKeyring()
    {
        REQUIRE_KEYRING();
        clearKeyring();
        TemporaryHome home;
        {
            SettingsStore fresh;
            // With the keyring running and no vault present, a fresh install picks the keyring.
            QCOMPARE(fresh.secretPlace(), Place::Keyring);
            QCOMPARE(SettingsStore::placeName(Place::Keyring), QStringLiteral("System keyring (GNOME Keyring)"));
            // Waits until the store has finished its initial keyring read, so that read cannot
            // overwrite the values set next.
            QTRY_VERIFY(!fresh.secretsPending());
            fresh.setJiraApiToken(QStringLiteral("jira-tök"));
            fresh.setBitbucketPassword(QStringLiteral("bb-pass"));
            fresh.setJenkinsApiToken(QStringLiteral("jk-123"));
            const std::optional<SaveOutcome> saved = awaitTask(fresh.saveToPlace());
            QVERIFY(saved && saved->ok());
            // The sync save cannot reach the keyring and says so instead of writing the vault.
            QVERIFY(!fresh.save().ok());
        }
        QCOMPARE(keyringSecrets(), sampleSecrets());
        QVERIFY(!QFileInfo::exists(QDir(home.dataDirectory()).filePath(QStringLiteral("vault.enc"))));
        const QJsonObject config =
            QJsonDocument::fromJson(readAll(QDir(home.dataDirectory()).filePath(QStringLiteral("config.json"))))
                .object();
        // config.json holds the placeholder in place of each secret, and no vault file is created.
        QCOMPARE(config.value(QStringLiteral("jiraApiToken")).toString(), SettingsStore::placeholder());
        QCOMPARE(config.value(QStringLiteral("jenkinsApiToken")).toString(), SettingsStore::placeholder());

        // The next start reads them back from the keyring; a value set meanwhile wins.
        SettingsStore next;
        QCOMPARE(next.secretPlace(), Place::Keyring);
        // This value is set before secretsLoaded fires, so the loaded keyring value must not
        // overwrite it, while the other two come from the keyring.
        next.setJenkinsApiToken(QStringLiteral("from-environment"));
        QSignalSpy loaded(&next, &SettingsStore::secretsLoaded);
        // Waits up to ten seconds for the asynchronous keyring read to finish.
        QVERIFY(loaded.wait(10000));
        QVERIFY(next.secretsUnreadableReason().isEmpty());
        QCOMPARE(next.jiraApiToken(), QStringLiteral("jira-tök"));
        QCOMPARE(next.bitbucketPassword(), QStringLiteral("bb-pass"));
        QCOMPARE(next.jenkinsApiToken(), QStringLiteral("from-environment"));
        QVERIFY(next.isKeychainSecured());
        clearKeyring();
    }

    void existingVaultStaysWhereItIs()
    {
        REQUIRE_KEYRING();
        TemporaryHome home;
        // A vault that already exists keeps the store on the vault even though the keyring is
        // reachable, and nothing is copied into the keyring.
        QVERIFY(NativeKeychainService(home.dataDirectory()).saveSecrets(sampleSecrets()).ok());
        SettingsStore store;
        QCOMPARE(store.secretPlace(), Place::Vault);
        QCOMPARE(store.jiraApiToken(), QStringLiteral("jira-tök"));
        QCOMPARE(keyringSecrets(), (QMap<QString, QString>()));
    }

    // A failure at any step of a move leaves every secret where the recorded place says it is.
    void moveNeverLosesASecret_data()
    {
        QTest::addColumn<bool>("toKeyring");
        QTest::addColumn<int>("failingStep");
        QTest::addColumn<bool>("moves");
        QTest::addColumn<bool>("oldPlaceKeepsACopy");
        // Into the keyring: write and read back each secret (1-6), record the place (7), empty
        // the vault (8).
        for (int step = 1; step <= 7; ++step)
            QTest::addRow("to keyring, step %d fails", step) << true << step << false << true;
        // When only emptying the vault fails, the move still succeeds, but it reports a warning
        // and the vault keeps its full copy.
        QTest::newRow("to keyring, emptying the vault fails") << true << 8 << true << true;
        // Step 0 injects no failure: a clean move with an empty old place and no warning.
        QTest::newRow("to keyring") << true << 0 << true << false;
        // Back: write the vault (1), read it back (2), record the place (3), remove each item (4-6).
        for (int step = 1; step <= 3; ++step)
            QTest::addRow("to vault, step %d fails", step) << false << step << false << true;
        // Step 5 fails after one item has been removed from the keyring. The move succeeds, with a
        // warning and a partial keyring copy whose values are still correct.
        QTest::newRow("to vault, a removal from the keyring fails") << false << 5 << true << true;
        QTest::newRow("to vault") << false << 0 << true << false;
    }

    void moveNeverLosesASecret()
    {
        REQUIRE_KEYRING();
        QFETCH(bool, toKeyring);
        QFETCH(int, failingStep);
        QFETCH(bool, moves);
        QFETCH(bool, oldPlaceKeepsACopy);
        clearKeyring();
        TemporaryHome home;
        const NativeKeychainService vault(home.dataDirectory());
        QVERIFY(vault.saveSecrets(sampleSecrets()).ok());
        SettingsStore store;
        QCOMPARE(store.secretPlace(), Place::Vault);
        // For the rows moving back to the vault, a clean move to the keyring runs first, before
        // any failure is injected.
        if (!toKeyring) {
            const std::optional<SettingsStore::MoveOutcome> there = awaitTask(store.moveSecretsTo(Place::Keyring));
            QVERIFY(there && there->ok() && there->warning.isEmpty());
            QCOMPARE(store.secretPlace(), Place::Keyring);
        }
        const Place from = store.secretPlace();
        const Place to = toKeyring ? Place::Keyring : Place::Vault;
        // These snapshots are the state a failed move must leave exactly as it found it.
        const QMap<QString, QString> vaultBefore = vault.readSecrets();
        const QMap<QString, QString> keyringBefore = keyringSecrets();
        const std::optional<QString> recordedBefore = recordedPlace();

        SettingsStore::failMoveStepForTests(failingStep);
        const std::optional<SettingsStore::MoveOutcome> moved = awaitTask(store.moveSecretsTo(to));
        SettingsStore::failMoveStepForTests(0);
        QVERIFY(moved);
        QCOMPARE(moved->ok(), moves);
        QCOMPARE(store.secretPlace(), moves ? to : from);
        // A successful move records "keyring" or "vault"; a failed one leaves the recorded value
        // as it was, including nullopt.
        QCOMPARE(recordedPlace(),
                 moves ? std::optional<QString>(toKeyring ? QStringLiteral("keyring") : QStringLiteral("vault"))
                       : recordedBefore);
        // Where the secrets now live holds all of them.
        QCOMPARE(store.secretPlace() == Place::Keyring ? keyringSecrets() : vault.readSecrets(), sampleSecrets());
        if (!moves) {
            QVERIFY(!moved->error.isEmpty());
            QCOMPARE(vault.readSecrets(), vaultBefore);
            QCOMPARE(keyringSecrets(), keyringBefore);
        } else {
            QCOMPARE(moved->warning.isEmpty(), !oldPlaceKeepsACopy);
            const QMap<QString, QString> old = to == Place::Keyring ? vault.readSecrets() : keyringSecrets();
            // A copy left behind is never a stale or partial value.
            QCOMPARE(old.isEmpty(), !oldPlaceKeepsACopy);
            // Each key left in the old place must hold its original value, so a partial copy is
            // allowed but a wrong value is not.
            for (auto it = old.cbegin(); it != old.cend(); ++it)
                QCOMPARE(it.value(), sampleSecrets().value(it.key()));
        }
        // A store started now reads the same secrets; where both places hold them, the vault.
        SettingsStore next;
        // When the old place kept a copy after a successful move, a new store reads from the
        // vault, even if "keyring" is recorded.
        QCOMPARE(next.secretPlace(), moves && oldPlaceKeepsACopy ? Place::Vault : store.secretPlace());
        QTRY_VERIFY(!next.secretsPending());
        QCOMPARE(next.jiraApiToken(), QStringLiteral("jira-tök"));
        QCOMPARE(next.jenkinsApiToken(), QStringLiteral("jk-123"));
        clearKeyring();
    }

    void keyringThatCannotBeReachedNeverGivesEmptyCredentials()
    {
        REQUIRE_KEYRING();
        clearKeyring();
        TemporaryHome home;
        QVERIFY(NativeKeychainService(home.dataDirectory()).saveSecrets(sampleSecrets()).ok());
        {
            SettingsStore store;
            const std::optional<SettingsStore::MoveOutcome> moved = awaitTask(store.moveSecretsTo(Place::Keyring));
            QVERIFY(moved && moved->ok());
        }
        // The emptied vault's bytes are saved, and every failed save or move below must leave them
        // unchanged.
        const QByteArray emptiedVault = readAll(NativeKeychainService(home.dataDirectory()).vaultFile());

        // Locked, with no unlock prompt able to show: then gone altogether.
        QVERIFY(m_keyring.lock());
        // The same checks run twice: first with the keyring locked, then with the daemon stopped.
        // Each time the reason and the errors must contain the expected word.
        for (const QString& expected : {QStringLiteral("locked"), QStringLiteral("Secret Service")}) {
            if (expected == QLatin1String("Secret Service")) {
                m_keyring.stopKeyring();
                // Clearing the cache makes keyringRunning at the end start the daemon again.
                m_keyringUp = false;
                // Waits until SystemKeyring itself sees that the service is gone, so the store
                // built next finds it unreachable.
                QTRY_VERIFY(!SystemKeyring::isAvailable());
            }
            SettingsStore store;
            QCOMPARE(store.secretPlace(), Place::Keyring);
            QTRY_VERIFY(!store.secretsPending());
            QVERIFY2(store.secretsUnreadableReason().contains(expected), qPrintable(store.secretsUnreadableReason()));
            QVERIFY(!store.isKeychainSecured());
            // What the keyring holds is never overwritten with what this process could not read.
            store.setJiraApiToken(QStringLiteral("typed-while-unreadable"));
            // A value typed while the keyring could not be read must not be saved over the
            // keyring, and moving back to the vault must fail too.
            const std::optional<SaveOutcome> saved = awaitTask(store.saveToPlace());
            QVERIFY(saved && !saved->ok());
            const std::optional<SettingsStore::MoveOutcome> back = awaitTask(store.moveSecretsTo(Place::Vault));
            QVERIFY(back && !back->ok());
            QVERIFY2(back->error.contains(expected), qPrintable(back->error));
            QCOMPARE(store.secretPlace(), Place::Keyring);
            QCOMPARE(readAll(NativeKeychainService(home.dataDirectory()).vaultFile()), emptiedVault);
        }

        QVERIFY(keyringRunning());
        // After the restart the keyring still holds the original three values.
        QCOMPARE(keyringSecrets(), sampleSecrets());
        clearKeyring();
    }

    void coreDumpsTurnOffForTheWholeProcess()
    {
        // In a child, so this test process keeps its own settings.
        const pid_t child = fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            const bool reported = Platform::disableCoreDumps();
            rlimit limit{};
            // Both the soft and the hard core limit must be zero, and the process must also be
            // marked as not dumpable.
            const bool noCore = getrlimit(RLIMIT_CORE, &limit) == 0 && limit.rlim_cur == 0 && limit.rlim_max == 0;
            const bool undumpable = prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 0;
            // _exit skips the test framework's exit handlers, which belong to the parent.
            _exit(reported && noCore && undumpable ? 0 : 1);
        }
        int status = 0;
        QCOMPARE(waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
    }
};

// QTEST_GUILESS_MAIN sets up an application without GUI. Its event loop serves awaitTask,
// QSignalSpy::wait and QTRY_VERIFY.
QTEST_GUILESS_MAIN(VaultTest)
#include "tst_vault.moc"

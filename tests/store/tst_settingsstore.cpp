/*
 * Exercises SettingsStore against a throw-away home: it loads config.json from the data directory,
 * keeps the three secrets in the NativeKeychainService vault with only a placeholder in the file,
 * falls back to defaults for members of the wrong shape, sets aside files it cannot read, and
 * reports save failures and set-aside files through StoreEvents. Each test creates its
 * TemporaryHome before any store, so the store's data directory lands inside it. The clock is
 * fixed once so that timestamped set-aside names can be compared exactly. Notices queued by one
 * test are drained before the next starts, so a test sees only its own.
 */
#include "StoreTestHelpers.h"
#include "TestSupport.h"

#include "platform/Platform.h"
#include "store/NativeKeychainService.h"
#include "store/SettingsStore.h"
#include "store/StoreEvents.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>

using namespace StoreTest;

namespace {

// Vault account names for the Jira token, Bitbucket password and Jenkins token; tests use them to
// seed or read the vault directly, bypassing the store.
const QString jiraKey = QStringLiteral("jira_api_token");
const QString bitbucketKey = QStringLiteral("bitbucket_password");
const QString jenkinsKey = QStringLiteral("jenkins_api_token");

// The single configuration file the store reads at construction and writes on each save.
QString configPath(const TemporaryHome& home)
{
    return home.dataDirectory() + QStringLiteral("/config.json");
}

// A missing or undecodable file gives an empty object, so member checks fail cleanly instead of
// crashing.
QJsonObject readConfigObject(const TemporaryHome& home)
{
    return QJsonDocument::fromJson(readAll(configPath(home))).object();
}

// Names in the store's order, so a comparison checks both which presets exist and their sequence.
QStringList presetNames(const SettingsStore& store)
{
    QStringList names;
    for (const ProjectPreset& preset : store.presets())
        names.append(preset.name);
    return names;
}

// The four presets a fresh store starts with, in order; every case where the file holds no usable
// preset list expects exactly these.
const QStringList builtInNames = {QStringLiteral("Tavro Bank (HR System API)"),
                                  QStringLiteral("Tavro Bank (Recruitment API)"),
                                  QStringLiteral("Norvik Labor (UAT API)"), QStringLiteral("Norvik Labor (UAT Web)")};

// Upper-case hex in 8-4-4-4-12 groups with no braces, the shape the store gives to a preset loaded
// without an id; lower-case or braced text does not match.
bool isUuidText(const QString& text)
{
    static const QRegularExpression pattern(
        QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
    return pattern.match(text).hasMatch();
}

// A preset object with all six members; id and name are spliced in unescaped, so callers pass
// plain text without quotes.
QByteArray presetJson(const char* id, const char* name)
{
    return QByteArray(R"({"id":")") + id + R"(","name":")" + name +
           R"(","repo":"w/r","jobPath":"f/j","defaultRef":"main","defaultJira":"K-1"})";
}

} // namespace

class SettingsStoreTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        prepareTestEnvironment();
        // A fixed UTC instant makes the ".unreadable-" suffixes predictable in the set-aside
        // tests.
        Platform::setCurrentDateTimeOverride(QDateTime(QDate(2026, 12, 13), QTime(9, 30, 0), Qt::UTC));
    }

    // Clears notices left pending by an earlier test's load, so aFileSetAsideAtStartIsNoticedOnce
    // sees only its own.
    void init() { StoreEvents::shared().takePending(); }

    void firstRunCreatesTheDirectoryAndFillsTheVaultOnly()
    {
        TemporaryHome home;
        // The store's constructor, not the test, creates the data directory, with owner-only
        // access.
        QVERIFY(!QFileInfo::exists(home.dataDirectory()));
        SettingsStore store;
        QCOMPARE(mode(home.dataDirectory()), ownerAll);
        // A first run writes no configuration; only the vault gets the three accounts, each
        // holding an empty string.
        QVERIFY(!QFileInfo::exists(configPath(home)));
        NativeKeychainService vault(home.dataDirectory());
        for (const QString& key : {jiraKey, bitbucketKey, jenkinsKey})
            QCOMPARE(vault.getSecret(key), std::optional<QString>(QString()));
        // With all secrets empty the store does not report itself keychain-secured.
        QVERIFY(!store.isKeychainSecured());

        QCOMPARE(store.bitbucketWorkspace(), QStringLiteral("q7lab"));
        QCOMPARE(store.operatorName(), QStringLiteral("tester"));
        QCOMPARE(store.themeMode(), ThemeMode::Light);
        QVERIFY(store.autoCheckUpdates());
        QVERIFY(!store.includeBetaUpdates());
        QCOMPARE(presetNames(store), builtInNames);
        // The second built-in preset differs from the typed default of main, and has no health
        // check address.
        QCOMPARE(store.presets().at(1).defaultRef, QStringLiteral("master"));
        QVERIFY(!store.presets().at(1).healthCheckUrl);

        // Later starts find the empty accounts already in the vault and leave the file alone (a
        // rewrite would seal it under a fresh nonce).
        const QByteArray written = readAll(vault.vaultFile());
        // A second start with the accounts already present must leave the vault bytes untouched.
        SettingsStore again;
        QVERIFY(!again.isKeychainSecured());
        QCOMPARE(readAll(vault.vaultFile()), written);
    }

    void singleMemberKeepsEveryOtherDefault()
    {
        TemporaryHome home;
        // operatorName is a number, so it is dropped and the default kept while the valid
        // jiraBaseUrl is still taken.
        QVERIFY(writeAll(configPath(home), R"({"jiraBaseUrl": "x", "operatorName": 7})"));
        SettingsStore store;
        QCOMPARE(store.jiraBaseUrl(), QStringLiteral("x"));
        QCOMPARE(store.operatorName(), QStringLiteral("tester"));
        QCOMPARE(store.bitbucketWorkspace(), QStringLiteral("q7lab"));
        QCOMPARE(store.jiraEmail(), QString());
        QCOMPARE(store.themeMode(), ThemeMode::Light);
        QVERIFY(store.autoCheckUpdates());
        QVERIFY(!store.lastUpdateCheckDate());
        QCOMPARE(presetNames(store), builtInNames);
        // Loading an existing file writes nothing back.
        QCOMPARE(readAll(configPath(home)), QByteArray(R"({"jiraBaseUrl": "x", "operatorName": 7})"));
    }

    // Each row gives a member the wrong JSON type or an unusable value; the test checks that every
    // default survives. An empty array, an object, or an array with even one non-object all leave
    // the built-in presets.
    void membersOfTheWrongShapeAreIgnored_data()
    {
        QTest::addColumn<QByteArray>("config");
        QTest::newRow("lower-case theme") << QByteArray(R"({"themeMode": "dark"})");
        QTest::newRow("theme as number") << QByteArray(R"({"themeMode": 1})");
        QTest::newRow("booleans as text") << QByteArray(R"({"autoCheckUpdates": "false", "includeBetaUpdates": 1})");
        QTest::newRow("numbers for strings") << QByteArray(R"({"bitbucketWorkspace": 3, "jiraEmail": null})");
        QTest::newRow("empty feed address") << QByteArray(R"({"appcastFeedUrl": ""})");
        QTest::newRow("signing key as number") << QByteArray(R"({"updatePublicKey": 32})");
        // A date needs a time part and must parse as a real instant; either failure leaves the
        // date unset.
        QTest::newRow("date without time") << QByteArray(R"({"lastUpdateCheckDate": "2025-03-01"})");
        QTest::newRow("date not a date") << QByteArray(R"({"lastUpdateCheckDate": "2025-13-41T99:00:00Z"})");
        QTest::newRow("presets empty") << QByteArray(R"({"presets": []})");
        QTest::newRow("presets object") << QByteArray(R"({"presets": {"name": "a"}})");
        QTest::newRow("presets with a non-object")
            << QByteArray(R"({"presets": [{"name": "a", "repo": "r", "jobPath": "j"}, 5]})");
        // A preset lacking jobPath is dropped; when none remain the built-ins stay.
        QTest::newRow("presets all invalid") << QByteArray(R"({"presets": [{"name": "a", "repo": "r"}]})");
    }

    void membersOfTheWrongShapeAreIgnored()
    {
        QFETCH(QByteArray, config);
        TemporaryHome home;
        QVERIFY(writeAll(configPath(home), config));
        SettingsStore store;
        QCOMPARE(store.themeMode(), ThemeMode::Light);
        QVERIFY(store.autoCheckUpdates());
        QVERIFY(!store.includeBetaUpdates());
        QCOMPARE(store.bitbucketWorkspace(), QStringLiteral("q7lab"));
        QCOMPARE(store.jiraEmail(), QString());
        QCOMPARE(store.appcastFeedUrl(), QString());
        QCOMPARE(store.updatePublicKey(), QString());
        QVERIFY(!store.lastUpdateCheckDate());
        QCOMPARE(presetNames(store), builtInNames);
    }

    void fullConfigLoadsAndSavesBack()
    {
        TemporaryHome home;
        // Escaped slashes, an empty email, two different secret placeholders, an unknown member
        // and a preset without jobPath test each loading rule in one file.
        QVERIFY(writeAll(configPath(home), R"({
            "jiraBaseUrl": "https:\/\/jira.example", "jiraEmail": "", "jiraApiToken": "[SECURED_IN_HARDWARE_VAULT]",
            "bitbucketWorkspace": "ws", "bitbucketUsername": "bb", "bitbucketPassword": "[SECURED_OLD]",
            "bitbucketApiBaseUrl": "https:\/\/bitbucket.proxy\/2.0",
            "jenkinsBaseUrl": "https:\/\/ci.example", "jenkinsUser": "ci", "jenkinsApiToken": "[SECURED_IN_HARDWARE_VAULT]",
            "operatorName": "Ana", "themeMode": "System", "autoCheckUpdates": false, "includeBetaUpdates": true,
            "appcastFeedUrl": "https:\/\/feed.example", "lastUpdateCheckDate": "2025-03-01T10:30:00+01:00",
            "updatePublicKey": "0ISJu7tZ8iV+MQ0q6rM+Ce2G3sZapB9vEMo9Sxagnlw=", "unknownMember": 1,
            "presets": [{"id": "P-1", "name": "One", "repo": "w/one", "jobPath": "f/one", "healthCheckUrl": "https:\/\/h"},
                        {"name": "Two", "repo": "w/two", "jobPath": "f/two", "defaultRef": "v2", "defaultJira": "T-2"},
                        {"name": "No job", "repo": "w/three"}]
        })"));
        SettingsStore store;
        QCOMPARE(store.jiraBaseUrl(), QStringLiteral("https://jira.example"));
        QCOMPARE(store.jiraEmail(), QString());
        QCOMPARE(store.bitbucketUsername(), QStringLiteral("bb"));
        QCOMPARE(store.bitbucketApiBaseUrl(), QStringLiteral("https://bitbucket.proxy/2.0"));
        QCOMPARE(store.operatorName(), QStringLiteral("Ana"));
        QCOMPARE(store.themeMode(), ThemeMode::System);
        QVERIFY(!store.autoCheckUpdates());
        QVERIFY(store.includeBetaUpdates());
        QCOMPARE(store.appcastFeedUrl(), QStringLiteral("https://feed.example"));
        QCOMPARE(store.updatePublicKey(), QStringLiteral("0ISJu7tZ8iV+MQ0q6rM+Ce2G3sZapB9vEMo9Sxagnlw="));
        // The +01:00 offset is converted, so the stored instant is one hour earlier in UTC.
        QCOMPARE(store.lastUpdateCheckDate(),
                 std::optional<QDateTime>(QDateTime(QDate(2025, 3, 1), QTime(9, 30), Qt::UTC)));
        // The third entry has no jobPath and is dropped, leaving two.
        QCOMPARE(store.presets().size(), 2);
        const ProjectPreset one = store.presets().at(0);
        QCOMPARE(one.id, QStringLiteral("P-1"));
        // Missing optional members fall back: defaultRef to master, defaultJira to empty,
        // healthCheckUrl to unset.
        QCOMPARE(one.defaultRef, QStringLiteral("master"));
        QCOMPARE(one.defaultJira, QString());
        QCOMPARE(one.healthCheckUrl, std::optional<QString>(QStringLiteral("https://h")));
        const ProjectPreset two = store.presets().at(1);
        QVERIFY(isUuidText(two.id));
        QCOMPARE(two.defaultRef, QStringLiteral("v2"));
        QVERIFY(!two.healthCheckUrl);

        // A preset without an id gets a new one on every load until a save stores it.
        SettingsStore again;
        // The file still lacks the second preset's id, so this load generates a different UUID.
        QVERIFY(again.presets().at(1).id != two.id);

        QVERIFY(store.save().ok());
        // A saved configuration is readable and writable by its owner only.
        QCOMPARE(mode(configPath(home)), ownerReadWrite);
        const QJsonObject saved = readConfigObject(home);
        // Seventeen settings members plus presets; unknownMember is not carried over.
        QCOMPARE(saved.size(), 18);
        QCOMPARE(saved.value(QStringLiteral("updatePublicKey")).toString(), store.updatePublicKey());
        QCOMPARE(saved.value(QStringLiteral("bitbucketApiBaseUrl")).toString(),
                 QStringLiteral("https://bitbucket.proxy/2.0"));
        QVERIFY(!saved.contains(QStringLiteral("unknownMember")));
        // Whatever placeholder was read, each secret member is written back as the standard
        // marker, never as a value.
        for (const char* key : {"jiraApiToken", "bitbucketPassword", "jenkinsApiToken"})
            QCOMPARE(saved.value(QLatin1String(key)).toString(), QStringLiteral("[SECURED_IN_HARDWARE_VAULT]"));
        // The date is written in UTC with a Z suffix.
        QCOMPARE(saved.value(QStringLiteral("lastUpdateCheckDate")).toString(), QStringLiteral("2025-03-01T09:30:00Z"));
        QCOMPARE(saved.value(QStringLiteral("themeMode")).toString(), QStringLiteral("System"));
        // The fallback of true makes a missing member fail the check.
        QCOMPARE(saved.value(QStringLiteral("autoCheckUpdates")).toBool(true), false);
        QCOMPARE(
            saved.value(QStringLiteral("presets")).toArray().at(1).toObject().value(QStringLiteral("id")).toString(),
            two.id);
        // Output is indented by four spaces rather than compact.
        QVERIFY(readAll(configPath(home)).contains("\n    \"jiraBaseUrl\""));

        SettingsStore reloaded;
        // Presets, including the id generated before the save, round-trip unchanged.
        QCOMPARE(reloaded.presets(), store.presets());
        QCOMPARE(reloaded.lastUpdateCheckDate(), store.lastUpdateCheckDate());
    }

    void plainSecretLeavesTheFileAtOnce_data()
    {
        QTest::addColumn<QString>("inVault");
        QTest::addColumn<QString>("expected");
        // An empty inVault means the vault is not seeded with the Jira token.
        QTest::newRow("vault without it: moved into the vault") << QString() << QStringLiteral("plain-token");
        QTest::newRow("vault holds the key: the vault's value wins")
            << QStringLiteral("vault-token") << QStringLiteral("vault-token");
    }

    void plainSecretLeavesTheFileAtOnce()
    {
        QFETCH(QString, inVault);
        QFETCH(QString, expected);
        TemporaryHome home;
        // A plain token and a placeholder side by side: the first must move to the vault, the
        // second must be resolved from it.
        QVERIFY(writeAll(configPath(home), R"({"jiraBaseUrl": "x", "jiraApiToken": "plain-token",
                                               "jenkinsApiToken": "[SECURED_IN_HARDWARE_VAULT]", "extra": true})"));
        NativeKeychainService vault(home.dataDirectory());
        QVERIFY(vault.saveSecret(jenkinsKey, QStringLiteral("from-vault")));
        if (!inVault.isEmpty())
            QVERIFY(vault.saveSecret(jiraKey, inVault));

        SettingsStore store;
        // When the vault already holds the key, its value wins and the plain one in the file is
        // discarded.
        QCOMPARE(store.jiraApiToken(), expected);
        QCOMPARE(store.jenkinsApiToken(), QStringLiteral("from-vault"));
        QCOMPARE(vault.getSecret(jiraKey), std::optional<QString>(expected));
        QCOMPARE(vault.getSecret(jenkinsKey), std::optional<QString>(QStringLiteral("from-vault")));
        // The file is rewritten during construction, with no save call, so the plain token leaves
        // the disk at once.
        QVERIFY(!readAll(configPath(home)).contains("plain-token"));
        const QJsonObject rewritten = readConfigObject(home);
        QCOMPARE(rewritten.value(QStringLiteral("jiraApiToken")).toString(),
                 QStringLiteral("[SECURED_IN_HARDWARE_VAULT]"));
        QCOMPARE(rewritten.value(QStringLiteral("jiraBaseUrl")).toString(), QStringLiteral("x"));
        // That rewrite also uses owner read/write permissions.
        QCOMPARE(mode(configPath(home)), ownerReadWrite);

        // The next start finds it in the vault.
        SettingsStore next;
        QCOMPARE(next.jiraApiToken(), expected);
    }

    void missingConfigKeepsTheVaultsSecrets_data()
    {
        QTest::addColumn<bool>("jenkinsInVault");
        QTest::newRow("all three in the vault") << true;
        QTest::newRow("two of three") << false;
    }

    // With no configuration the store must not treat the vault as stale: stored secrets are kept
    // and no file is created.
    void missingConfigKeepsTheVaultsSecrets()
    {
        QFETCH(bool, jenkinsInVault);
        TemporaryHome home;
        NativeKeychainService vault(home.dataDirectory());
        QVERIFY(vault.saveSecret(jiraKey, QStringLiteral("j")));
        QVERIFY(vault.saveSecret(bitbucketKey, QStringLiteral("b")));
        if (jenkinsInVault)
            QVERIFY(vault.saveSecret(jenkinsKey, QStringLiteral("k")));

        SettingsStore store;
        QVERIFY(!QFileInfo::exists(configPath(home)));
        QCOMPARE(store.jiraApiToken(), QStringLiteral("j"));
        QCOMPARE(store.bitbucketPassword(), QStringLiteral("b"));
        QCOMPARE(vault.getSecret(jiraKey), std::optional<QString>(QStringLiteral("j")));
        QCOMPARE(vault.getSecret(bitbucketKey), std::optional<QString>(QStringLiteral("b")));
        // What the vault lacked takes the current value, as on a first run.
        const QString jenkins = jenkinsInVault ? QStringLiteral("k") : QString();
        // An account absent from the vault reads as empty and is then filled with that empty
        // string.
        QCOMPARE(store.jenkinsApiToken(), jenkins);
        QCOMPARE(vault.getSecret(jenkinsKey), std::optional<QString>(jenkins));
    }

    void secretsComeFromTheVault()
    {
        TemporaryHome home;
        NativeKeychainService vault(home.dataDirectory());
        QVERIFY(vault.saveSecret(jiraKey, QStringLiteral("j")));
        QVERIFY(vault.saveSecret(bitbucketKey, QStringLiteral("b")));
        QVERIFY(vault.saveSecret(jenkinsKey, QStringLiteral("k")));
        // An empty object means every member is defaulted and each secret comes from the vault.
        QVERIFY(writeAll(configPath(home), "{}"));
        SettingsStore store;
        QCOMPARE(store.jiraApiToken(), QStringLiteral("j"));
        QCOMPARE(store.bitbucketPassword(), QStringLiteral("b"));
        QCOMPARE(store.jenkinsApiToken(), QStringLiteral("k"));
        QVERIFY(store.isKeychainSecured());

        store.setBitbucketPassword(QString());
        QVERIFY(store.save().ok());
        // Clearing one secret and saving is enough to make the store report itself unsecured.
        QVERIFY(!store.isKeychainSecured());
        // The file never holds a secret's value, only the placeholder.
        QVERIFY(!readAll(configPath(home)).contains("\"j\""));
    }

    void foreignVaultIsKeptAsideAndRefilled()
    {
        TemporaryHome home;
        // A vault sealed under another login name cannot be opened by the current one.
        Platform::setLoginNameOverride(QStringLiteral("previous-owner"));
        QVERIFY(NativeKeychainService(home.dataDirectory()).saveSecret(jiraKey, QStringLiteral("theirs")));
        Platform::setLoginNameOverride(QStringLiteral("tester"));
        // Bytes kept to prove the set-aside file is the original, unaltered.
        const QByteArray foreign = readAll(home.dataDirectory() + QStringLiteral("/vault.enc"));
        QVERIFY(writeAll(configPath(home), R"({"bitbucketPassword": "plain-pass"})"));

        SettingsStore store;
        QCOMPARE(store.jiraApiToken(), QString());
        // The plain password from the file becomes the content of the fresh vault; the unreadable
        // Jira token is lost.
        QCOMPARE(store.bitbucketPassword(), QStringLiteral("plain-pass"));
        // Exactly one file carries the set-aside prefix, holding the foreign vault.
        const QStringList aside = entries(home.dataDirectory(), QStringLiteral("vault.enc.unreadable"));
        QCOMPARE(aside.size(), 1);
        QCOMPARE(readAll(home.dataDirectory() + QLatin1Char('/') + aside.first()), foreign);
        NativeKeychainService vault(home.dataDirectory());
        QCOMPARE(vault.getSecret(bitbucketKey), std::optional<QString>(QStringLiteral("plain-pass")));
        QCOMPARE(vault.getSecret(jiraKey), std::optional<QString>(QString()));
    }

    // Three contents that do not decode to an object, and a symbolic link to one that does.
    void unreadableConfigKeepsTheVaultsSecrets_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("throughLink");
        QTest::newRow("truncated") << QByteArray(R"({"jiraBaseUrl": "https:\/\/jira.example", "jiraEmail": )") << false;
        QTest::newRow("empty array") << QByteArray("[]") << false;
        QTest::newRow("empty file") << QByteArray() << false;
        // A link is never followed, not even to a file that decodes.
        QTest::newRow("link to a valid file") << QByteArray(R"({"jiraBaseUrl": "x"})") << true;
    }

    void unreadableConfigKeepsTheVaultsSecrets()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, throughLink);
        TemporaryHome home;
        NativeKeychainService vault(home.dataDirectory());
        QVERIFY(vault.saveSecret(jiraKey, QStringLiteral("j")));
        QVERIFY(vault.saveSecret(bitbucketKey, QStringLiteral("b")));
        QVERIFY(vault.saveSecret(jenkinsKey, QStringLiteral("k")));
        const QString target = home.path() + QStringLiteral("/config-elsewhere.json");
        if (throughLink) {
            QVERIFY(writeAll(target, content));
            // The configuration path becomes a link pointing at a file outside the data directory.
            QVERIFY(QFile::link(target, configPath(home)));
        } else {
            QVERIFY(writeAll(configPath(home), content));
        }

        SettingsStore store;
        QCOMPARE(store.jiraBaseUrl(), QString());
        // Defaults fill the settings while every secret still comes from the vault, and the
        // unreadable file is left byte for byte.
        QCOMPARE(store.jiraApiToken(), QStringLiteral("j"));
        QCOMPARE(store.bitbucketPassword(), QStringLiteral("b"));
        QCOMPARE(store.jenkinsApiToken(), QStringLiteral("k"));
        QCOMPARE(readAll(configPath(home)), content);

        // Any save afterwards (the header's theme button, or Save) keeps what the vault held.
        QSignalSpy setAside(&StoreEvents::shared(), &StoreEvents::fileSetAside);
        store.setThemeMode(ThemeMode::Dark);
        // saveConfig and then save: only the first moves the unreadable file, hence one set-aside
        // signal for two saves.
        QVERIFY(store.saveConfig().ok());
        QVERIFY(store.save().ok());
        for (const auto& [key, value] :
             {std::pair(jiraKey, "j"), std::pair(bitbucketKey, "b"), std::pair(jenkinsKey, "k")})
            QCOMPARE(vault.getSecret(key), std::optional<QString>(QLatin1String(value)));
        // The original name plus ".unreadable-" and the fixed clock in compact UTC form.
        const QString kept = configPath(home) + QStringLiteral(".unreadable-20261213T093000Z");
        QCOMPARE(readAll(kept), content);
        QCOMPARE(setAside.size(), 1);
        // The signal carries the original path and the new one.
        QCOMPARE(setAside.first(), (QVariantList{configPath(home), kept}));
        if (throughLink) {
            // The link itself is renamed; its target is neither followed nor changed.
            QCOMPARE(linkTarget(kept), target);
            QCOMPARE(readAll(target), content);
        }
        const QJsonObject saved = readConfigObject(home);
        QCOMPARE(saved.value(QStringLiteral("themeMode")).toString(), QStringLiteral("Dark"));
        QCOMPARE(saved.value(QStringLiteral("jiraApiToken")).toString(), QStringLiteral("[SECURED_IN_HARDWARE_VAULT]"));
        // A fresh store reads the newly written file and still gets the token from the vault.
        QCOMPARE(SettingsStore().jiraApiToken(), QStringLiteral("j"));
    }

    void aFileSetAsideAtStartIsNoticedOnce()
    {
        TemporaryHome home;
        // A vault this account cannot open, and no configuration: the first load refills it.
        Platform::setLoginNameOverride(QStringLiteral("previous-owner"));
        QVERIFY(NativeKeychainService(home.dataDirectory()).saveSecret(jiraKey, QStringLiteral("theirs")));
        Platform::setLoginNameOverride(QStringLiteral("tester"));
        const QString vaultPath = home.dataDirectory() + QStringLiteral("/vault.enc");

        // The foreign vault is set aside during construction, before anyone listens, so the notice
        // is queued.
        SettingsStore store;
        const QString kept = vaultPath + QStringLiteral(".unreadable-20261213T093000Z");
        QVERIFY(QFileInfo::exists(kept));
        const QList<StoreNotice> pending = StoreEvents::shared().takePending();
        // takePending returns the queued notice once and clears the queue.
        QCOMPARE(pending, (QList<StoreNotice>{{StoreNotice::Kind::FileSetAside, vaultPath, kept}}));
        QVERIFY(StoreEvents::shared().takePending().isEmpty());

        // Once someone listens, a notice goes to the listener instead of waiting.
        QSignalSpy failures(&StoreEvents::shared(), &StoreEvents::saveFailed);
        // With a receiver connected, the report is emitted at once and nothing is queued.
        StoreEvents::shared().reportSaveFailed(QStringLiteral("settings"), QStringLiteral("why"));
        QCOMPARE(failures.size(), 1);
        QVERIFY(StoreEvents::shared().takePending().isEmpty());
    }

    void saveFailureSaysWhy_data()
    {
        QTest::addColumn<QString>("obstacle");
        // Three obstacles: a file in place of the data directory, a read-only directory, a
        // read-only configuration.
        QTest::newRow("a file where the data directory belongs") << QStringLiteral("notADirectory");
        QTest::newRow("read-only data directory") << QStringLiteral("directory");
        QTest::newRow("read-only configuration") << QStringLiteral("file");
    }

    void saveFailureSaysWhy()
    {
        QFETCH(QString, obstacle);
        TemporaryHome home;
        std::unique_ptr<SettingsStore> store;
        std::unique_ptr<ReadOnlyPath> readOnly;
        if (obstacle == QLatin1String("notADirectory")) {
            // The store still constructs when its data directory cannot be created; only the later
            // save fails.
            QVERIFY(writeAll(home.dataDirectory(), "a file where the directory belongs"));
            store = std::make_unique<SettingsStore>();
        } else {
            store = std::make_unique<SettingsStore>();
            // A first save creates the file before its path or directory is made read-only.
            QVERIFY(store->save().ok());
            readOnly = std::make_unique<ReadOnlyPath>(obstacle == QLatin1String("directory") ? home.dataDirectory()
                                                                                             : configPath(home));
            // Permission bits may not bind this process, in which case the failure cannot be
            // provoked.
            if (!readOnly->effective())
                QSKIP("this process can write whatever the mode says");
        }
        // Compared after the failed save to show it changed nothing on disk.
        const QByteArray before = readAll(configPath(home));
        QSignalSpy failures(&StoreEvents::shared(), &StoreEvents::saveFailed);
        store->setThemeMode(ThemeMode::Dark);
        const SaveOutcome outcome = store->save();
        QVERIFY(!outcome.ok());
        // The error text names the data directory, so the user can find the obstacle.
        QVERIFY2(outcome.error.contains(home.dataDirectory()), qPrintable(outcome.error));
        QCOMPARE(failures.size(), 1);
        // saveFailed carries the "settings" label and the same text the outcome holds.
        QCOMPARE(failures.first(), (QVariantList{QStringLiteral("settings"), outcome.error}));
        QCOMPARE(readAll(configPath(home)), before);
    }

    // Every save but the Settings screen's Save writes its own members and keeps the addresses,
    // accounts and secrets as last saved, so a half-typed token never reaches the disk.
    void onlySaveWritesTheCredentials_data()
    {
        // Each row makes one partial save: saveConfig after a theme or date change, or a preset
        // add, delete or import.
        QTest::addColumn<QString>("otherSave");
        QTest::newRow("theme button") << QStringLiteral("theme");
        QTest::newRow("update check date") << QStringLiteral("date");
        QTest::newRow("add preset") << QStringLiteral("add");
        QTest::newRow("delete preset") << QStringLiteral("delete");
        QTest::newRow("import presets") << QStringLiteral("import");
    }

    void onlySaveWritesTheCredentials()
    {
        QFETCH(QString, otherSave);
        TemporaryHome home;
        QVERIFY(writeAll(configPath(home), R"({"jiraBaseUrl": "https:\/\/saved.example", "jenkinsUser": "saved-ci"})"));
        NativeKeychainService vault(home.dataDirectory());
        QVERIFY(vault.saveSecret(jiraKey, QStringLiteral("saved-token")));
        SettingsStore store;

        // Typed but not saved: live for every reader.
        store.setJiraBaseUrl(QStringLiteral("https://typ"));
        store.setJenkinsUser(QStringLiteral("half-typed"));
        store.setBitbucketApiBaseUrl(QStringLiteral("http://proxy"));
        // The token goes to the store only, not yet to the vault.
        store.setJiraApiToken(QStringLiteral("half-typed-tok"));
        QCOMPARE(store.jiraBaseUrl(), QStringLiteral("https://typ"));

        if (otherSave == QLatin1String("theme")) {
            store.setThemeMode(ThemeMode::Dark);
            QVERIFY(store.saveConfig().ok());
        } else if (otherSave == QLatin1String("date")) {
            store.setLastUpdateCheckDate(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC));
            QVERIFY(store.saveConfig().ok());
        } else if (otherSave == QLatin1String("add")) {
            QVERIFY(store
                        .addPreset(ProjectPreset(QStringLiteral("Fifth"), QStringLiteral("w/5"), QStringLiteral("f/5"),
                                                 QStringLiteral("main"), QString()))
                        .ok());
        } else if (otherSave == QLatin1String("delete")) {
            QVERIFY(store.deletePreset(0).ok());
        } else {
            // Receives the outcome of the save that the import performs.
            SaveOutcome saved;
            // The pair is success and the number of presets added.
            QCOMPARE(store.importPresetsJSON(QString::fromUtf8("[" + presetJson("A", "a") + "]"), &saved),
                     std::make_pair(true, 1));
            QVERIFY(saved.ok());
        }

        QJsonObject file = readConfigObject(home);
        QCOMPARE(file.value(QStringLiteral("jiraBaseUrl")).toString(), QStringLiteral("https://saved.example"));
        QCOMPARE(file.value(QStringLiteral("jenkinsUser")).toString(), QStringLiteral("saved-ci"));
        // Never saved, so the file reads as empty for the proxy address.
        QCOMPARE(file.value(QStringLiteral("bitbucketApiBaseUrl")).toString(), QString());
        QCOMPARE(vault.getSecret(jiraKey), std::optional<QString>(QStringLiteral("saved-token")));
        // No typed value reached any member of the file.
        QVERIFY(!readAll(configPath(home)).contains("half-typed"));
        // Its own member did reach the file.
        const QStringList names = [&] {
            QStringList list;
            for (const QJsonValue& preset : file.value(QStringLiteral("presets")).toArray())
                list.append(preset.toObject().value(QStringLiteral("name")).toString());
            return list;
        }();
        // The partial save did write the current preset list.
        QCOMPARE(names, presetNames(store));
        QCOMPARE(file.value(QStringLiteral("themeMode")).toString(), ThemeModes::rawValue(store.themeMode()));
        // An unset date is left out of the file entirely, not written as null.
        QCOMPARE(file.contains(QStringLiteral("lastUpdateCheckDate")), otherSave == QLatin1String("date"));
        // The typed values are still live.
        QCOMPARE(store.jenkinsUser(), QStringLiteral("half-typed"));

        // Save writes them; from then on the other saves keep the new ones.
        QVERIFY(store.save().ok());
        // After save, saveConfig writes the newly saved credentials rather than the older ones.
        QVERIFY(store.saveConfig().ok());
        file = readConfigObject(home);
        QCOMPARE(file.value(QStringLiteral("jiraBaseUrl")).toString(), QStringLiteral("https://typ"));
        QCOMPARE(file.value(QStringLiteral("jenkinsUser")).toString(), QStringLiteral("half-typed"));
        QCOMPARE(file.value(QStringLiteral("bitbucketApiBaseUrl")).toString(), QStringLiteral("http://proxy"));
        QCOMPARE(vault.getSecret(jiraKey), std::optional<QString>(QStringLiteral("half-typed-tok")));
    }

    void loadAnnouncesChangedFields()
    {
        TemporaryHome home;
        SettingsStore store;
        // Connected before loadConfig so each field's change signal is recorded in order.
        QSignalSpy spy(&store, &SettingsStore::changed);
        QVERIFY(
            writeAll(configPath(home), R"({"jiraBaseUrl": "y", "themeMode": "Dark", "bitbucketWorkspace": "q7lab"})"));
        // The store was built with defaults; reloading emits changed once per field whose value
        // differs, so the workspace, equal to its default, stays silent.
        store.loadConfig();
        QList<SettingsStore::Field> fields;
        for (const QList<QVariant>& arguments : std::as_const(spy))
            fields.append(arguments.at(0).value<SettingsStore::Field>());
        QCOMPARE(fields,
                 (QList<SettingsStore::Field>{SettingsStore::Field::JiraBaseUrl, SettingsStore::Field::ThemeMode}));
    }

    void addAndDeletePresets()
    {
        TemporaryHome home;
        SettingsStore store;
        // Indices below zero or past the last preset are ignored, and nothing is written.
        store.deletePreset(-1);
        store.deletePreset(4);
        QCOMPARE(store.presets().size(), 4);
        QVERIFY(!QFileInfo::exists(configPath(home)));

        // Adding a preset saves at once, creating the file.
        store.addPreset(ProjectPreset(QStringLiteral("Fifth"), QStringLiteral("w/5"), QStringLiteral("f/5"),
                                      QStringLiteral("main"), QString()));
        QCOMPARE(readConfigObject(home).value(QStringLiteral("presets")).toArray().size(), 5);
        // Deleting index 0 shifts the rest up, so the former second preset comes first and the new
        // one is last.
        store.deletePreset(0);
        const QJsonArray saved = readConfigObject(home).value(QStringLiteral("presets")).toArray();
        QCOMPARE(saved.size(), 4);
        QCOMPARE(saved.at(0).toObject().value(QStringLiteral("name")).toString(), builtInNames.at(1));
        QCOMPARE(saved.at(3).toObject().value(QStringLiteral("name")).toString(), QStringLiteral("Fifth"));
    }

    void importPresets_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("success");
        QTest::addColumn<int>("count");
        QTest::newRow("two new") << ("[" + presetJson("A", "a") + "," + presetJson("B", "b") + "]") << true << 2;
        // An id repeated within the import is added once.
        QTest::newRow("same new id twice")
            << ("[" + presetJson("A", "a") + "," + presetJson("A", "a2") + "]") << true << 1;
        QTest::newRow("empty array") << QByteArray("[]") << false << 0;
        QTest::newRow("object") << QByteArray("{}") << false << 0;
        QTest::newRow("not json") << QByteArray("[{") << false << 0;
        // Import requires every member, stricter than loading, which would default a missing
        // defaultJira.
        QTest::newRow("missing defaultJira")
            << QByteArray(R"([{"id":"A","name":"a","repo":"r","jobPath":"j","defaultRef":"m"}])") << false << 0;
        // One bad element rejects the whole import, not just that element.
        QTest::newRow("one bad element") << ("[" + presetJson("A", "a") + ",3]") << false << 0;
    }

    void importPresets()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, success);
        QFETCH(int, count);
        TemporaryHome home;
        SettingsStore store;
        const auto result = store.importPresetsJSON(QString::fromUtf8(text));
        QCOMPARE(result, std::make_pair(success, count));
        // A failed import leaves the preset list unchanged and writes no file.
        QCOMPARE(store.presets().size(), 4 + count);
        QCOMPARE(QFileInfo::exists(configPath(home)), success);
        if (success)
            QCOMPARE(readConfigObject(home).value(QStringLiteral("presets")).toArray().size(), 4 + count);
    }

    void exportedPresetsImportAsAllExisting()
    {
        TemporaryHome home;
        SettingsStore store;
        // This constructor takes the id and health address as well.
        store.addPreset(ProjectPreset(QStringLiteral("id-5"), QStringLiteral("Fifth"), QStringLiteral("w/5"),
                                      QStringLiteral("f/5"), QStringLiteral("main"), QString(),
                                      QStringLiteral("https://h/health")));
        // Removed so that a save by the following import can be detected.
        QVERIFY(QFile::remove(configPath(home)));
        const std::optional<QString> text = store.exportPresetsJSON();
        QVERIFY(text);
        QVERIFY(text->contains(QStringLiteral("\n    {")));
        // The export holds presets only, indented, with no secret placeholders.
        QVERIFY(!text->contains(QStringLiteral("SECURED")));
        // Every exported id already exists, so nothing is added, yet the import still saves.
        QCOMPARE(store.importPresetsJSON(*text), std::make_pair(true, 0));
        QVERIFY(QFileInfo::exists(configPath(home)));
        QCOMPARE(store.presets().size(), 5);

        TemporaryHome otherHome;
        SettingsStore colleague;
        // A store in another home lacks those ids and adds all five after its own built-ins.
        QCOMPARE(colleague.importPresetsJSON(*text), std::make_pair(true, 5));
        // mid(4) skips the colleague's four built-ins, leaving exactly the imported ones.
        QCOMPARE(colleague.presets().mid(4), store.presets());
    }
};

QTEST_GUILESS_MAIN(SettingsStoreTest)
#include "tst_settingsstore.moc"

#include "StoreTestHelpers.h"
#include "TestSupport.h"

#include "store/Preferences.h"

#include <QStandardPaths>
#include <QTemporaryDir>

class PreferencesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { prepareTestEnvironment(); }

    void defaultStoreIsRedirectedInTests()
    {
        // main() pointed HOME at a throw-away directory before anything read it.
        const QString home = QDir::homePath();
        QVERIFY(home.startsWith(QDir::tempPath()));
        Preferences preferences;
        QVERIFY2(preferences.fileName().startsWith(home + QStringLiteral("/.qttest/")),
                 qPrintable(preferences.fileName()));
        preferences.setStarredJiraKeys({QStringLiteral("TBHS-340")});
        QCOMPARE(Preferences().starredJiraKeys(), QSet<QString>{QStringLiteral("TBHS-340")});
    }

    void valuesSurviveANewInstance()
    {
        QTemporaryDir directory;
        const QString file = directory.filePath(QStringLiteral("prefs.ini"));
        {
            Preferences preferences(file);
            QVERIFY(preferences.starredBitbucketRepos().isEmpty());
            QVERIFY(!preferences.installedVersion());
            preferences.setStarredBitbucketRepos({QStringLiteral("q7lab/b"), QStringLiteral("q7lab/a")});
            preferences.setStarredJiraKeys({QStringLiteral("K-1")});
            preferences.setInstalledVersion(QStringLiteral("1.2.0"));
            preferences.setInstalledBuild(QStringLiteral("42"));
        }
        Preferences reopened(file);
        QCOMPARE(reopened.starredBitbucketRepos(),
                 (QSet<QString>{QStringLiteral("q7lab/a"), QStringLiteral("q7lab/b")}));
        QCOMPARE(reopened.starredJiraKeys(), QSet<QString>{QStringLiteral("K-1")});
        QCOMPARE(reopened.installedVersion(), std::optional<QString>(QStringLiteral("1.2.0")));
        QCOMPARE(reopened.installedBuild(), std::optional<QString>(QStringLiteral("42")));
        QVERIFY(StoreTest::readAll(file).contains("korvane_starred_bitbucket_repos"));

        reopened.setStarredJiraKeys({});
        QVERIFY(Preferences(file).starredJiraKeys().isEmpty());
        reopened.remove(Preferences::installedVersionKey());
        QVERIFY(!Preferences(file).installedVersion());
    }

    // Each instance writes what the file holds now plus its own change: a star set through one
    // instance survives a change made through another that read the file earlier.
    void changesOfAnotherInstanceAreKept()
    {
        QTemporaryDir directory;
        const QString file = directory.filePath(QStringLiteral("prefs.ini"));
        Preferences early(file);
        QVERIFY(Preferences(file).setStarredJiraKeys({QStringLiteral("K-1")}).ok());
        QVERIFY(early.setInstalledVersion(QStringLiteral("1.2.0")).ok());
        const Preferences reread(file);
        QCOMPARE(reread.starredJiraKeys(), QSet<QString>{QStringLiteral("K-1")});
        QCOMPARE(reread.installedVersion(), std::optional<QString>(QStringLiteral("1.2.0")));

        // The last value removed leaves a file that reads as empty.
        QVERIFY(Preferences(file).setStarredJiraKeys({}).ok());
        QVERIFY(Preferences(file).remove(Preferences::installedVersionKey()).ok());
        QVERIFY(Preferences(file).starredJiraKeys().isEmpty());
        QVERIFY(!Preferences(file).installedVersion());
    }

    // What cannot be read is not replaced by the little one instance knows, and the failure says so.
    void anUnreadableFileIsLeftAsItIs()
    {
        QTemporaryDir directory;
        const QString file = directory.filePath(QStringLiteral("prefs.ini"));
        QVERIFY(QDir().mkpath(file)); // a folder where the file belongs
        const SaveOutcome outcome = Preferences(file).setStarredJiraKeys({QStringLiteral("K-1")});
        QVERIFY(!outcome.ok());
        QVERIFY2(outcome.error.contains(file), qPrintable(outcome.error));
        QVERIFY(QFileInfo(file).isDir());
    }
};

int main(int argc, char** argv)
{
    // The default store lives under the home directory even in test mode (~/.qttest), so this
    // test gives itself a home of its own before Qt reads it.
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    QCoreApplication app(argc, argv);
    PreferencesTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_preferences.moc"

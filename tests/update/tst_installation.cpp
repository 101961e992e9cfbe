/*
 * Tests Installation::detect and DebianVersion::compare. For each row, kind builds a temporary
 * root holding a home folder and a dpkg database, and writes the row's file list and status file
 * into it. It creates the executable when the row's path is relative to that root, then checks the
 * detected kind, package version, destination text, bundle path and artifact key.
 * thisBuildIsADevelopmentBuild points the dpkg folder at an empty directory around current().
 * debianVersions checks each pair in both orders and, when dpkg is on the PATH, against dpkg
 * --compare-versions.
 */
#include "TestSupport.h"
#include "UpdateTestSupport.h"

#include "update/DebianVersion.h"
#include "update/Installation.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Builds one dpkg status paragraph ending in a blank line, so paragraphs can be concatenated. The
// indented description contains " Version: 9.9.9", and the expected versions below show that this
// line must never be read as the package's version.
QByteArray statusParagraph(const QByteArray& package, const QByteArray& status, const QByteArray& version)
{
    return "Package: " + package + "\nStatus: " + status +
           "\nPriority: optional\nSection: devel\nArchitecture: amd64\nVersion: " + version +
           "\nDescription: a package\n multi-line description\n .\n Version: 9.9.9\n\n";
}

} // namespace

class InstallationTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { prepareTestEnvironment(0.01); }

    // The kind follows from where the executable is and what the package database says about it.
    void kind_data()
    {
        QTest::addColumn<QString>("executable");
        QTest::addColumn<QString>("listName");  // the package's file list in <dpkg>/info, or empty
        QTest::addColumn<QByteArray>("listed"); // its contents
        QTest::addColumn<QByteArray>("status"); // <dpkg>/status
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("destination");

        // The package's file list, one absolute path per line. /usr/bin/velm is the only entry
        // that an executable in these rows can match.
        const QByteArray list = "/.\n/usr\n/usr/bin\n/usr/bin/velm\n/usr/share/applications/app.velm.console.desktop\n";
        // Installed neighbours of the package. The "another package's list" row shows that a list
        // named for velm-sandbox does not count for velm.
        const QByteArray others = statusParagraph("libfoo1", "install ok installed", "2.0-1") +
                                  statusParagraph("velm-sandbox", "install ok installed", "7.0");
        // A version with an epoch, a tilde and a revision; the rows expect it to be returned
        // exactly as written.
        const QByteArray installed = others + statusParagraph("velm", "install ok installed", "1:1.2.0~rc1-3");
        const int package = int(Installation::Kind::DebianPackage);
        const int bundle = int(Installation::Kind::UserBundle);
        const int development = int(Installation::Kind::Development);

        QTest::newRow("package") << "/usr/bin/velm"
                                 << "velm.list" << list << installed << package << "1:1.2.0~rc1-3"
                                 << "Debian package velm";
        QTest::newRow("package, architecture-qualified list")
            << "/usr/bin/velm"
            << "velm:amd64.list" << list << installed << package << "1:1.2.0~rc1-3"
            << "Debian package velm";
        // A status other than "install ok installed" gives a development build even though the
        // list names the executable. Both the list and the installed status are needed.
        QTest::newRow("package removed, configuration kept")
            << "/usr/bin/velm"
            << "velm.list" << list << others + statusParagraph("velm", "deinstall ok config-files", "1.1.0")
            << development << ""
            << "Development build";
        QTest::newRow("half-installed package")
            << "/usr/bin/velm"
            << "velm.list" << list << others + statusParagraph("velm", "install reinstreq half-installed", "1.1.0")
            << development << ""
            << "Development build";
        // An absolute path with no "~" or "@" prefix: it is not in the list and is never written
        // to disk.
        QTest::newRow("executable the package does not list") << "/usr/local/bin/velm"
                                                              << "velm.list" << list << installed << development << ""
                                                              << "Development build";
        // An empty listName and an empty status leave the dpkg folder empty.
        QTest::newRow("no package database") << "/usr/bin/velm"
                                             << "" << QByteArray() << QByteArray() << development << ""
                                             << "Development build";
        QTest::newRow("another package's list") << "/usr/bin/velm"
                                                << "velm-sandbox.list" << list << installed << development << ""
                                                << "Development build";
        // UserBundle needs a bundle with this name under the home and this executable under
        // Contents/Linux. The next row shows that a full package database does not change the
        // result.
        QTest::newRow("bundle under the home") << "~/Applications/Velm.app/Contents/Linux/velm"
                                               << "" << QByteArray() << QByteArray() << bundle << ""
                                               << "~/Applications/Velm.app";
        QTest::newRow("bundle elsewhere under the home") << "~/tools/Velm.app/Contents/Linux/velm"
                                                         << "velm.list" << list << installed << bundle << ""
                                                         << "~/tools/Velm.app";
        // "@" places the bundle in the temporary root beside the home, so this row tests the home
        // requirement, not the layout.
        QTest::newRow("bundle outside the home") << "@/opt/Velm.app/Contents/Linux/velm"
                                                 << "" << QByteArray() << QByteArray() << development << ""
                                                 << "Development build";
        QTest::newRow("bundle of another name") << "~/Applications/Other.app/Contents/Linux/velm"
                                                << "" << QByteArray() << QByteArray() << development << ""
                                                << "Development build";
        QTest::newRow("other program in a bundle") << "~/Applications/Velm.app/Contents/Linux/velm-sandbox"
                                                   << "" << QByteArray() << QByteArray() << development << ""
                                                   << "Development build";
        // A build-tree path under the home stays a development build, even with a matching package
        // database present.
        QTest::newRow("build tree") << "~/src/velm/build/src/app/velm"
                                    << "velm.list" << list << installed << development << ""
                                    << "Development build";
    }

    void kind()
    {
        QFETCH(QString, executable);
        QFETCH(QString, listName);
        QFETCH(QByteArray, listed);
        QFETCH(QByteArray, status);
        QFETCH(int, kind);
        QFETCH(QString, version);
        QFETCH(QString, destination);

        // Each row gets its own root, so no list or status file carries over into the next row.
        QTemporaryDir root;
        const QString home = root.filePath(QStringLiteral("home/user"));
        const QString dpkg = root.filePath(QStringLiteral("var/lib/dpkg"));
        QVERIFY(QDir().mkpath(home));
        QVERIFY(QDir().mkpath(dpkg));
        if (!listName.isEmpty())
            QVERIFY(UpdateTest::write(dpkg + QStringLiteral("/info/") + listName, listed));
        if (!status.isEmpty())
            QVERIFY(UpdateTest::write(dpkg + QStringLiteral("/status"), status));
        // The file lists name absolute paths: the fake package's executable is the real path
        // "/usr/bin/velm", whatever is on this machine; the bundles live in the fake home.
        // "~" is the fake home, "@" the fake root (beside the home, outside it).
        QString path = executable;
        // Example: "~/tools/Velm.app/Contents/Linux/velm" becomes
        // "<root>/home/user/tools/Velm.app/Contents/Linux/velm".
        if (executable.startsWith(QLatin1Char('~')))
            path = home + executable.mid(1);
        else if (executable.startsWith(QLatin1Char('@')))
            path = root.path() + executable.mid(1);
        // Only rewritten paths are created. Rows such as /usr/bin/velm are used as given and
        // nothing is written outside the temporary root.
        if (path != executable)
            QVERIFY(UpdateTest::write(path, "#!/bin/sh\n", QFileDevice::ReadOwner | QFileDevice::ExeOwner));

        const Installation found = Installation::detect(path, home, dpkg);
        QCOMPARE(int(found.kind), kind);
        QCOMPARE(found.packageVersion, version);
        // The expected texts show that destinationText abbreviates the given home to "~" and gives
        // "Development build" for development builds.
        QCOMPARE(found.destinationText(home), destination);
        if (found.kind == Installation::Kind::UserBundle)
            QCOMPARE(found.bundle, QFileInfo(path).absolutePath().chopped(QStringLiteral("/Contents/Linux").size()));
        else
            QVERIFY(found.bundle.isEmpty());
        // Expects "deb" for a package, "bundle" for a user bundle and an empty key for a
        // development build.
        const QString artifact = kind == int(Installation::Kind::DebianPackage) ? QStringLiteral("deb")
                                 : kind == int(Installation::Kind::UserBundle)  ? QStringLiteral("bundle")
                                                                                : QString();
        QCOMPARE(found.artifactKey(), artifact);
    }

    // The test binary itself runs from the build tree: a development build.
    void thisBuildIsADevelopmentBuild()
    {
        // An empty dpkg folder stops the host's package database from classifying the test binary.
        // The override is global, so it is cleared right after current().
        QTemporaryDir dpkg;
        Installation::setDpkgFolderOverride(dpkg.path());
        const Installation here = Installation::current();
        Installation::setDpkgFolderOverride({});
        QCOMPARE(here.kind, Installation::Kind::Development);
        // current() records the running binary's path as QCoreApplication reports it.
        QCOMPARE(here.executable, QCoreApplication::applicationFilePath());
    }

    // Debian's ordering, and the same answers as dpkg where it is installed.
    void debianVersions_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        // Only the sign is compared, because compare may return any magnitude.
        QTest::addColumn<int>("expected"); // sign of compare(a, b)

        QTest::newRow("equal") << "1.2.0"
                               << "1.2.0" << 0;
        QTest::newRow("leading zeros") << "1.02"
                                       << "1.2" << 0;
        QTest::newRow("numbers, not text") << "1.10"
                                           << "1.9" << 1;
        QTest::newRow("longer wins") << "1.0.1"
                                     << "1.0" << 1;
        // "~" sorts before everything, even the end of the string, so a release candidate comes
        // before its release.
        QTest::newRow("tilde before the end") << "1.0~rc1"
                                              << "1.0" << -1;
        QTest::newRow("tilde before tilde-tilde") << "1.0~~"
                                                  << "1.0~" << -1;
        QTest::newRow("tilde before letters") << "1.0~a"
                                              << "1.0a" << -1;
        QTest::newRow("end before a letter") << "1.0"
                                             << "1.0a" << -1;
        // Letters sort before non-letters such as "+".
        QTest::newRow("letters before symbols") << "1.0a"
                                                << "1.0+" << -1;
        QTest::newRow("plus after the end") << "1.0+b1"
                                            << "1.0" << 1;
        // Digit runs compare as numbers, so 2 < 10, although "1" < "2" as text.
        QTest::newRow("rc ordering") << "1.0~rc2"
                                     << "1.0~rc10" << -1;
        // The epoch is compared first: 1 beats the implicit 0, whatever the upstream part is.
        QTest::newRow("epoch beats upstream") << "1:0.9"
                                              << "2.0" << 1;
        QTest::newRow("zero epoch is none") << "0:1.0"
                                            << "1.0" << 0;
        QTest::newRow("revision decides") << "1.0-2"
                                          << "1.0-10" << -1;
        // An absent revision compares as "0".
        QTest::newRow("no revision before any") << "1.0"
                                                << "1.0-0" << 0;
        // The revision starts at the last hyphen. 1.0-1 is upstream 1.0, while 1.0+1 has the
        // larger upstream 1.0+1.
        QTest::newRow("revision before upstream suffix") << "1.0-1"
                                                         << "1.0+1" << -1;
        // Only the last hyphen starts the revision, so upstream is "1.0-beta" on both sides and
        // the revisions 2 and 10 decide.
        QTest::newRow("hyphen in upstream") << "1.0-beta-2"
                                            << "1.0-beta-10" << -1;
        QTest::newRow("debian revision tilde") << "1.0-1~bpo12+1"
                                               << "1.0-1" << -1;
        // At the third position "." meets "a", and a non-letter sorts after a letter, so 1.0.a is
        // the greater.
        QTest::newRow("dot after letters") << "1.0.a"
                                           << "1.0a" << 1;
    }

    void debianVersions()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, expected);
        const auto sign = [](int value) {
            return value < 0 ? -1 : value > 0 ? 1 : 0;
        };
        // Asking in both orders checks that the comparison is antisymmetric; isNewer must agree
        // with a positive compare.
        QCOMPARE(sign(DebianVersion::compare(a, b)), expected);
        QCOMPARE(sign(DebianVersion::compare(b, a)), -expected);
        QCOMPARE(DebianVersion::isNewer(a, b), expected > 0);

        const QString dpkg = QStandardPaths::findExecutable(QStringLiteral("dpkg"));
        // Without dpkg only the built-in comparison is checked.
        if (dpkg.isEmpty())
            return;
        const auto dpkgSays = [&](const char* relation) {
            // dpkg --compare-versions exits 0 when the relation holds. Asking lt, eq and gt
            // requires exactly the one matching expected to hold.
            return QProcess::execute(dpkg,
                                     {QStringLiteral("--compare-versions"), a, QString::fromLatin1(relation), b}) == 0;
        };
        QCOMPARE(dpkgSays("lt"), expected < 0);
        QCOMPARE(dpkgSays("eq"), expected == 0);
        QCOMPARE(dpkgSays("gt"), expected > 0);
    }
};

QTEST_GUILESS_MAIN(InstallationTest)
#include "tst_installation.moc"

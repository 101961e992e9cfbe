/*
 * Scans every .cpp and .h file under src and tools/sandbox, line by line, and fails when a
 * non-comment line matches a pattern of file-writing calls, unless the file is on an allow list
 * together with the reason it may write directly. The first test walks the tree and collects
 * offenders as "path:line: text" for the failure message. The data-driven test feeds sample lines
 * to the same pattern, showing which kinds of write it catches and which reads it lets through.
 * Both tests share the allow list and the pattern through function-local statics built on first
 * use.
 */
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QTest>

// Every file Velm writes goes through the one checked writer (StoreFiles): a write elsewhere could
// trust a commit or a sync that reports success on a full disk. This reads the sources and names
// every write that bypasses it, outside the places listed here with the reason each may.
class TestFileWrites : public QObject
{
    Q_OBJECT

    static const QHash<QString, QString>& allowed()
    {
        // Keys are paths relative to the source root with forward slashes, compared exactly. A
        // listed file that is moved or renamed drops off the list and gets scanned like any other.
        static const QHash<QString, QString> files{
            {QStringLiteral("src/store/StoreFiles.cpp"), QStringLiteral("the checked writer itself")},
            {QStringLiteral("src/store/StorageContainer.cpp"), QStringLiteral("a QBuffer in memory")},
            {QStringLiteral("src/cli/CommandLine.cpp"), QStringLiteral("the terminal's output and error streams")},
            {QStringLiteral("src/update/BundleInstaller.cpp"),
             QStringLiteral("a staged copy of a bundle, compared byte for byte with its original before the swap")},
            {QStringLiteral("src/update/ArchiveExtractor.cpp"),
             QStringLiteral("libarchive unpacks the staged bundle; each file is checked against the archive")},
            {QStringLiteral("src/update/UpdateService.cpp"),
             QStringLiteral("the downloaded archive or Debian package, whose SHA-256 on the disk is compared with "
                            "the signed feed's")},
            {QStringLiteral("tools/sandbox/SandboxUpdateFeed.cpp"),
             QStringLiteral("the emulator's throw-away copy of a package's control file, which dpkg-deb then packs "
                            "and reads back")},
        };
        return files;
    }

    // What writes a file without the checks.
    static const QRegularExpression& unchecked()
    {
        // Alternatives: QSaveFile or QTemporaryFile by name; any .sync() or ->sync() call; an
        // open( whose text before the first closing parenthesis names WriteOnly, ReadWrite or
        // Append; the POSIX flags O_WRONLY, O_RDWR or O_CREAT; fopen(; QFile::copy; and any .copy(
        // call.
        static const QRegularExpression pattern(QStringLiteral(
            R"(\bQSaveFile\b|\bQTemporaryFile\b|(\.|->)sync\(\)|\bopen\([^)]*\b(WriteOnly|ReadWrite|Append)\b)"
            R"(|\bO_(WRONLY|RDWR|CREAT)\b|\bfopen\(|\bQFile::copy\b|\.copy\()"));
        return pattern;
    }

private slots:
    void everyFileWriteGoesThroughTheCheckedWriter()
    {
        // The root comes from a compile-time macro. Relative paths are made by cutting the root
        // and one slash from the front of each path found below it.
        const QString root = QStringLiteral(VELM_SOURCE_DIR);
        QStringList offenders;
        int files = 0;
        // Only these two folders are walked, so writes anywhere else in the tree are not checked.
        for (const QString& folder : {QStringLiteral("src"), QStringLiteral("tools/sandbox")}) {
            QDirIterator it(root + QLatin1Char('/') + folder, {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                            QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString path = it.next();
                const QString relative = path.mid(root.size() + 1);
                ++files;
                // Allowed files still count toward the total but are never opened.
                if (allowed().contains(relative))
                    continue;
                QFile file(path);
                QVERIFY(file.open(QIODevice::ReadOnly));
                int number = 0;
                while (!file.atEnd()) {
                    // Trimming lets indented line comments be recognised. Code followed by a
                    // trailing comment, and text inside block comments, is still matched.
                    const QString line = QString::fromUtf8(file.readLine()).trimmed();
                    ++number;
                    // Each line is matched on its own, and the line number kept for the report is
                    // 1-based.
                    if (!line.startsWith(QLatin1String("//")) && unchecked().match(line).hasMatch())
                        offenders << relative + QLatin1Char(':') + QString::number(number) + QStringLiteral(": ") +
                                         line;
                }
            }
        }
        // Guards against a wrong root. A walk that found nothing would otherwise pass with no
        // offenders.
        QVERIFY2(files > 100, "the sources were not found");
        QVERIFY2(offenders.isEmpty(),
                 qPrintable(QStringLiteral("writes that bypass StoreFiles:\n") + offenders.join(QLatin1Char('\n'))));
    }

    // The pattern catches each way of writing a file it is there to catch.
    void thePatternCatchesEveryKindOfWrite_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("caught");
        // Each row is one source line as it could appear in the tree. The two rows expected false
        // show that read-only opens, in both the Qt and the POSIX form, stay allowed.
        QTest::newRow("save file") << QStringLiteral("QSaveFile file(path);") << true;
        QTest::newRow("write-mode open") << QStringLiteral(
                                                "if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))")
                                         << true;
        QTest::newRow("append") << QStringLiteral("log.open(QIODevice::Append)") << true;
        QTest::newRow("settings sync") << QStringLiteral("m_settings->sync();") << true;
        QTest::newRow("posix create") << QStringLiteral("::open(name, O_WRONLY | O_CREAT, 0600)") << true;
        QTest::newRow("copy") << QStringLiteral("QFile::copy(from, to)") << true;
        QTest::newRow("read-only open") << QStringLiteral("file.open(QIODevice::ReadOnly)") << false;
        QTest::newRow("posix read") << QStringLiteral("::open(name, O_RDONLY | O_NOFOLLOW)") << false;
    }
    void thePatternCatchesEveryKindOfWrite()
    {
        QFETCH(QString, line);
        QFETCH(bool, caught);
        // The same static pattern the tree scan uses, so a change to it is tested against these
        // rows.
        QCOMPARE(unchecked().match(line).hasMatch(), caught);
    }
};

QTEST_GUILESS_MAIN(TestFileWrites)
#include "tst_filewrites.moc"

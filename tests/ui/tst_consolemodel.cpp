#include "TestSupport.h"
#include "WarningGuard.h"

#include "ui/ConsoleView.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QScrollBar>
#include <QSignalSpy>

namespace {

// Tone 1 and the filter for lines containing "ERROR"; counts the lines it reads.
struct CountingClassifier
{
    std::shared_ptr<int> calls = std::make_shared<int>(0);

    ConsoleModel::LineClass operator()(const QString& line) const
    {
        ++*calls;
        const bool error = line.contains(QLatin1String("ERROR"));
        return {error ? 1 : 0, error};
    }
};

QStringList numbered(int count)
{
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines.append(QStringLiteral("line %1").arg(i));
    return lines;
}

} // namespace

class ConsoleModelTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { prepareTestEnvironment(); }
    void init() { failOnUnexpectedWarnings(); }

    // An appended line is read once and inserts one row (or none while filtered out); the lines
    // already held are neither read again nor reset.
    void appendCostsTheNewLineOnly()
    {
        ConsoleModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        CountingClassifier classifier;
        model.setClassifier(classifier);
        model.setLines(numbered(5000));
        QCOMPARE(*classifier.calls, 5000);

        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        model.appendLine(QStringLiteral("plain"));
        model.appendLine(QStringLiteral("ERROR: HTTP 401"));
        QCOMPARE(*classifier.calls, 5002);
        QCOMPARE(inserted.size(), 2);
        QCOMPARE(inserted.last().at(1).toInt(), 5001);
        QCOMPARE(inserted.last().at(2).toInt(), 5001);
        QCOMPARE(reset.size(), 0);
        QCOMPARE(changed.size(), 0);

        model.setFilterActive(true);
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(*classifier.calls, 5002);
        inserted.clear();
        model.appendLine(QStringLiteral("still plain"));
        QCOMPARE(inserted.size(), 0);
        model.appendLine(QStringLiteral("ERROR again"));
        QCOMPARE(inserted.size(), 1);
        QCOMPARE(inserted.last().at(1).toInt(), 1);
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.index(1).data().toString(), QStringLiteral("ERROR again"));
        QCOMPARE(model.lineCount(), 5004);
        QCOMPARE(model.matchingCount(), 2);
        QCOMPARE(*classifier.calls, 5004);
    }

    void toneColorsFollowTheTheme()
    {
        ConsoleModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setClassifier(CountingClassifier());
        model.setLines({QStringLiteral("ok"), QStringLiteral("ERROR: HTTP 401")});
        QVERIFY(!model.index(0).data(Qt::ForegroundRole).isValid());
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        model.setToneColors({{QColor(Qt::green), {}}, {QColor(Qt::red), QColor(Qt::yellow)}});
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.first().at(1).toModelIndex().row(), 1);
        QCOMPARE(model.index(1).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
        QCOMPARE(model.index(1).data(Qt::BackgroundRole).value<QColor>(), QColor(Qt::yellow));
        QCOMPARE(model.index(0).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::green));
        QVERIFY(!model.index(0).data(Qt::BackgroundRole).isValid());
    }

    // A log kept to a bounded size: a batch of lines is one insertion, the oldest go from the
    // front, and the filter's rows, the longest line and the character count follow, with the
    // filter on or off.
    void boundedLogAppendsAndDropsInBatches_data()
    {
        QTest::addColumn<bool>("filtered");
        QTest::newRow("all lines") << false;
        QTest::newRow("errors only") << true;
    }
    void boundedLogAppendsAndDropsInBatches()
    {
        QFETCH(bool, filtered);
        ConsoleModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setClassifier(CountingClassifier());
        model.setFilterActive(filtered);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        const QString longest = QStringLiteral("ERROR ") + QString(50, QLatin1Char('z'));
        model.appendLines({QStringLiteral("ERROR one"), longest, QStringLiteral("two"), QStringLiteral("ERROR three")});
        model.appendLines({QStringLiteral("four"), QStringLiteral("ERROR five")});
        QCOMPARE(inserted.size(), 2);
        QCOMPARE(model.lineCount(), 6);
        QCOMPARE(model.rowCount(), filtered ? 4 : 6);
        QCOMPARE(model.characterCount(), 9 + 56 + 3 + 11 + 4 + 10 + 6);
        QCOMPARE(model.longestShownLine(), longest);

        model.removeFirstLines(2); // the longest line goes with them
        QCOMPARE(removed.size(), 1);
        QCOMPARE(model.lineCount(), 4);
        QCOMPARE(model.rowCount(), filtered ? 2 : 4);
        QCOMPARE(model.index(0).data().toString(), filtered ? QStringLiteral("ERROR three") : QStringLiteral("two"));
        QCOMPARE(model.longestShownLine(), QStringLiteral("ERROR three"));
        QCOMPARE(model.characterCount(), 3 + 11 + 4 + 10 + 4);

        QCOMPARE(model.keepAtMost(16), 2); // "two" and "ERROR three" go; 16 characters stay
        QCOMPARE(model.characterCount(), 4 + 10 + 2);
        QCOMPARE(model.index(model.rowCount() - 1).data().toString(), QStringLiteral("ERROR five"));
        model.setFilterActive(!filtered);
        QCOMPARE(model.rowCount(), filtered ? 2 : 1);
    }

    // Lines made apart from the model (on a worker, say) arrive cut and classified: appending
    // them reads none again and gives what appending the raw lines gives.
    void preparedLinesAreInsertedAsMade()
    {
        CountingClassifier classifier;
        const QStringList raw{QStringLiteral("one"), QStringLiteral("ERROR: ") + QString(3000, QLatin1Char('e')),
                              QStringLiteral("three")};
        const QList<ConsoleModel::Line> prepared = ConsoleModel::prepare(raw, classifier);
        QCOMPARE(*classifier.calls, 3);

        ConsoleModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setClassifier(classifier);
        model.setLines({QStringLiteral("zero")});
        model.setFilterActive(true);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        model.appendPrepared(prepared);
        QCOMPARE(*classifier.calls, 4); // "zero" only
        QCOMPARE(inserted.size(), 1);
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.index(0).data().toString(), ConsoleModel::readable(raw.at(1)));

        ConsoleModel reference;
        reference.setClassifier(classifier);
        reference.setLines({QStringLiteral("zero")});
        reference.appendLines(raw);
        model.setFilterActive(false);
        QCOMPARE(model.lineCount(), reference.lineCount());
        QCOMPARE(model.characterCount(), reference.characterCount());
        QCOMPARE(model.longestShownLine(), reference.longestShownLine());
        for (int row = 0; row < reference.rowCount(); ++row)
            QCOMPARE(model.index(row).data(), reference.index(row).data());
    }

    // Whatever a server sends, a console line is cut to a readable length.
    void hugeLineIsCut()
    {
        ConsoleModel model;
        model.appendLine(QString(30 * 1024 * 1024 / 64, QLatin1Char('x')));
        const QString shown = model.index(0).data().toString();
        QCOMPARE(shown.size(), ConsoleModel::MaxLineLength + 1);
        QVERIFY(shown.endsWith(QStringLiteral("…")));
        QCOMPARE(ConsoleModel::readable(QStringLiteral("short")), QStringLiteral("short"));
    }

    // A long line is drawn whole: its row is as wide as the line and the view scrolls sideways
    // to it, even when shorter lines follow it.
    void longLineScrollsSideways()
    {
        ConsoleView view;
        view.resize(300, 200);
        view.show();
        const QString longLine =
            QStringLiteral("[Jenkins] | ") + QString(400, QLatin1Char('y')) + QStringLiteral("END");
        view.setLines({QStringLiteral("start"), longLine});
        view.appendLine(QStringLiteral("short"));
        QApplication::processEvents();
        const int needed = view.fontMetrics().horizontalAdvance(longLine);
        QVERIFY2(view.visualRect(view.model()->index(1, 0)).width() >= needed,
                 qPrintable(QString::number(view.visualRect(view.model()->index(1, 0)).width())));
        QTRY_VERIFY(view.horizontalScrollBar()->maximum() > 0);
    }
};

QTEST_MAIN(ConsoleModelTest)
#include "tst_consolemodel.moc"

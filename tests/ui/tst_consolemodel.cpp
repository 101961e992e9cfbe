#include "TestSupport.h"

#include "ui/ConsoleView.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

class ConsoleModelTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { prepareTestEnvironment(); }

    // Appending lines inserts rows; anything else resets; the same lines change nothing.
    void updates()
    {
        ConsoleModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

        model.setLines({QStringLiteral("a"), QStringLiteral("b")});
        model.setLines({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
        QCOMPARE(inserted.size(), 2);
        QCOMPARE(inserted.last().at(1).toInt(), 2);
        QCOMPARE(inserted.last().at(2).toInt(), 2);
        QCOMPARE(reset.size(), 0);

        model.setLines({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
        QCOMPARE(inserted.size(), 2);
        QCOMPARE(reset.size(), 0);

        model.setLines({QStringLiteral("x")});
        QCOMPARE(reset.size(), 1);
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.index(0).data().toString(), QStringLiteral("x"));
        QVERIFY(!model.index(0).data(Qt::ForegroundRole).isValid());
    }

    void colorizerRecolorsEveryLine()
    {
        ConsoleModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setLines({QStringLiteral("ok"), QStringLiteral("ERROR: HTTP 401")});
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        model.setColorizer([](const QString& line) {
            return ConsoleModel::LineColors{line.contains(QLatin1String("ERROR")) ? QColor(Qt::red) : QColor(Qt::green),
                                            QColor()};
        });
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.first().at(1).toModelIndex().row(), 1);
        QCOMPARE(model.index(1).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
        QCOMPARE(model.index(0).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::green));
        QVERIFY(!model.index(0).data(Qt::BackgroundRole).isValid());
    }
};

QTEST_MAIN(ConsoleModelTest)
#include "tst_consolemodel.moc"

#include "TestSupport.h"

#include "ui/BusyIndicator.h"
#include "ui/ListStatusView.h"
#include "ui/RowPainter.h"
#include "ui/SearchField.h"
#include "ui/SidebarList.h"
#include "ui/SidebarListModel.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>

// The pieces every browser screen shares.
class TestBrowserWidgets : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { prepareTestEnvironment(); }

    void sidebarModelKeepsRowsWhenOnlyCountsMove()
    {
        SidebarListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        const QList<SidebarEntry> entries{
            {QStringLiteral("ALL"), QStringLiteral("All"), {}, {}, {}, 3, {}},
            {QStringLiteral("K"), QStringLiteral("Key"), {}, {}, QStringLiteral("K"), 1, {}}};
        model.setEntries(entries);
        QCOMPARE(reset.count(), 1);

        QList<SidebarEntry> counted = entries;
        counted[1].count = 2;
        model.setEntries(counted);
        QCOMPARE(reset.count(), 1);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.first().first().toModelIndex().row(), 1);
        QCOMPARE(model.index(1).data(SidebarListModel::CountRole).toLongLong(), 2);

        model.setEntries(counted.mid(1)); // another set of entries
        QCOMPARE(reset.count(), 2);

        model.setSelectedValue(QStringLiteral("K"));
        QVERIFY(model.index(0).data(SidebarListModel::SelectedRole).toBool());
        model.setSelectedValue(QStringLiteral("gone"));
        QVERIFY(!model.index(0).data(SidebarListModel::SelectedRole).toBool());
    }

    void sidebarChoosesByClickAndKey()
    {
        SidebarList list;
        list.resize(260, 300);
        list.sidebarModel()->setEntries(
            {{QStringLiteral("A"), QStringLiteral("Alpha"), {}, {}, {}, 0, {}},
             {QStringLiteral("B"), QStringLiteral("Beta"), QStringLiteral("Key: B"), {}, QStringLiteral("B"), 4, {}}});
        list.show();
        QSignalSpy chosen(&list, &SidebarList::entryChosen);
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.entryRect(QStringLiteral("B")).center());
        QCOMPARE(chosen.count(), 1);
        QCOMPARE(chosen.last().first().toString(), QStringLiteral("B"));
        list.setFocus();
        list.setCurrentIndex(list.model()->index(0, 0));
        QTest::keyClick(&list, Qt::Key_Return);
        QCOMPARE(chosen.count(), 2);
        QCOMPARE(chosen.last().first().toString(), QStringLiteral("A"));
    }

    void searchFieldClears()
    {
        SearchField field(QStringLiteral("Search..."));
        field.show();
        QSignalSpy edits(&field, &QLineEdit::textChanged);
        QVERIFY(!field.clearAction()->isVisible());
        QTest::keyClicks(&field, QStringLiteral("ab"));
        QCOMPARE(edits.count(), 2);
        QVERIFY(field.clearAction()->isVisible());
        field.clearAction()->trigger();
        QCOMPARE(field.text(), QString());
        QVERIFY(!field.clearAction()->isVisible());
        QTest::keyClicks(&field, QStringLiteral("x"));
        QTest::keyClick(&field, Qt::Key_Escape);
        QCOMPARE(field.text(), QString());
    }

    void outsideTextFitsOneLine_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("line");
        QTest::newRow("plain") << QStringLiteral("payment-gateway") << QStringLiteral("payment-gateway");
        QTest::newRow("line breaks") << QStringLiteral("Fix\r\nlogin\u2028now") << QStringLiteral("Fix  login now");
        QTest::newRow("huge") << QString(100000, QLatin1Char('x'))
                              << QString(500, QLatin1Char('x')) + QStringLiteral("…");
    }

    void outsideTextFitsOneLine()
    {
        QFETCH(QString, text);
        QFETCH(QString, line);
        QCOMPARE(RowPainter::singleLine(text), line);
    }

    void statusViewModes()
    {
        ListStatusView status;
        status.show();
        QSignalSpy retry(&status, &ListStatusView::retryRequested);
        status.showLoading(QStringLiteral("Loading..."));
        QVERIFY(status.busyIndicator()->isVisible());
        QVERIFY(status.busyIndicator()->isSpinning());
        QVERIFY(!status.retryButton()->isVisible());

        status.showFailure(QStringLiteral("Could not load"), QStringLiteral("HTTP 500"));
        QCOMPARE(status.mode(), ListStatusView::Mode::Failure);
        QVERIFY(!status.busyIndicator()->isSpinning()); // never left turning
        QVERIFY(status.retryButton()->isVisible());
        QTest::mouseClick(status.retryButton(), Qt::LeftButton);
        QCOMPARE(retry.count(), 1);

        status.showEmpty(QStringLiteral("shippingbox"), QStringLiteral("Nothing"), QStringLiteral("Try again"));
        QVERIFY(!status.retryButton()->isVisible());
        QVERIFY(!status.busyIndicator()->isVisible());
        QCOMPARE(status.detail(), QStringLiteral("Try again"));

        status.showLoading(QStringLiteral("Loading..."));
        status.hide();
        QVERIFY(!status.busyIndicator()->isSpinning());
    }
};

QTEST_MAIN(TestBrowserWidgets)
#include "tst_browserwidgets.moc"

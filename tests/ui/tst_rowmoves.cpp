/*
 * Checks row-move animation in RowListView: the MotionCurve shapes it uses, where RowMoveAnimator
 * starts each row after a reorder, how rows are placed part way, how a second change carries on
 * from where rows stand, and what stops the motion. Rows are single letters matched by their
 * display text, each RowHeight tall, in a view six rows high. MovingList wires model, view and
 * animator together, and reorder refills the model inside animateChange. The tests drive the
 * animator directly with setProgress, so offsets can be checked at exact points of the curve
 * instead of waiting for frames.
 */
#include "TestSupport.h"
#include "WarningGuard.h"

#include "ui/MotionCurve.h"
#include "ui/RowListView.h"
#include "ui/RowMoveAnimator.h"

#include <QApplication>
#include <QPointer>
#include <QScrollBar>
#include <QStandardItemModel>

namespace {

// Height of every row in pixels. Expected offsets in the data are counted in rows and multiplied
// by this.
constexpr int RowHeight = 40;

// One row per letter, named by it, each RowHeight tall.
void fill(QStandardItemModel& model, const QString& letters)
{
    // Clears first, so each call replaces the whole list. Called outside animateChange, as in the
    // rebuild case below, this refill stops any running motion.
    model.clear();
    for (const QChar letter : letters) {
        auto* item = new QStandardItem(QString(letter));
        // The size hint fixes every row at RowHeight, so row positions are exact multiples of 40
        // px.
        item->setSizeHint(QSize(200, RowHeight));
        model.appendRow(item);
    }
}

// A list of six visible rows over `letters`, moving along an ease-in-out.
struct MovingList
{
    QStandardItemModel model;
    RowListView view;

    explicit MovingList(const QString& letters)
    {
        fill(model, letters);
        view.setModel(&model);
        // Rows are keyed by their display text, so a row is matched across a full refill by its
        // letter.
        view.enableRowMoves(Qt::DisplayRole, MotionCurve::easeInOut(150));
        // Six rows tall, so lists of ten letters extend four rows below the viewport.
        view.resize(240, 6 * RowHeight);
        view.show();
    }
    RowMoveAnimator& moves() { return *view.rowMoves(); }
    void reorder(const QString& letters, const QString& changed = {})
    {
        // The refill runs as the callback of animateChange, so the view sees the order both before
        // and after it.
        view.animateChange(changed, [&] { fill(model, letters); });
    }
};

} // namespace

class RowMovesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { prepareTestEnvironment(); }
    void init() { failOnUnexpectedWarnings(); }

    void springOvershootsOnceAndComesToRest()
    {
        const MotionCurve spring = MotionCurve::spring(0.3, 0.7);
        // Damping 0.7 over a 0.3 s period rests after about half a second.
        QVERIFY2(spring.durationMs() > 400 && spring.durationMs() < 600,
                 qPrintable(QString::number(spring.durationMs())));
        // valueAt takes progress from 0 to 1, not time, and the ends must be exactly 0 and 1.
        QCOMPARE(spring.valueAt(0), 0.0);
        QCOMPARE(spring.valueAt(1), 1.0);
        qreal peak = 0;
        int peaksAboveTarget = 0;
        qreal previous = 0;
        bool rising = true;
        // Samples 1000 points. A peak above the target is counted where the curve turns down from
        // a value over 1.001.
        for (int step = 1; step <= 1000; ++step) {
            const qreal value = spring.valueAt(step / 1000.0);
            peak = std::max(peak, value);
            if (rising && value < previous && previous > 1.001)
                ++peaksAboveTarget;
            rising = value >= previous;
            previous = value;
        }
        QVERIFY2(peak > 1.01 && peak < 1.1, qPrintable(QString::number(peak)));
        // Exactly one overshoot, so the spring must not swing back above the target a second time.
        QCOMPARE(peaksAboveTarget, 1);
        // Within 0.002 of the target at 99.9 % progress, so the final frame causes no visible
        // jump.
        QVERIFY(std::abs(spring.valueAt(0.999) - 1.0) < 0.002);
        // It starts gently: no jump in the first frame.
        QVERIFY(spring.valueAt(16.0 / spring.durationMs()) < 0.15);
    }

    void easeInOutIsSymmetricAndStaysInRange()
    {
        const MotionCurve ease = MotionCurve::easeInOut(150);
        QCOMPARE(ease.durationMs(), 150);
        QCOMPARE(ease.valueAt(0), 0.0);
        QCOMPARE(ease.valueAt(1), 1.0);
        qreal previous = 0;
        for (int step = 1; step < 100; ++step) {
            const qreal p = step / 100.0;
            const qreal value = ease.valueAt(p);
            // Never decreasing and never above 1: unlike the spring, this curve does not
            // overshoot.
            QVERIFY(value >= previous && value <= 1.0);
            // Symmetry means value(p) + value(1 - p) = 1 within 0.002. For example, if value(0.3)
            // were 0.2, value(0.7) must be 0.8.
            QVERIFY2(std::abs(value + ease.valueAt(1 - p) - 1.0) < 0.002, qPrintable(QString::number(p)));
            previous = value;
        }
        // Slow at both ends, fast in the middle.
        QVERIFY(ease.valueAt(0.1) < 0.05);
        QVERIFY(ease.valueAt(0.9) > 0.95);
    }

    void rowsStartFromTheirOldPlaces_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("startRows"); // "<row>:<rows between its old and new place>"
        QTest::addColumn<QString>("absent");

        // ABCDEF to ADBCEF: D rises from row 3 to row 1, so it starts 2 rows (80 px) below its new
        // place. B and C each drop a row and start one row above it. A and E keep their rows.
        QTest::newRow("star moves a row up") << "ABCDEF"
                                             << "ADBCEF"
                                             << "A:0 D:2 B:-1 C:-1 E:0"
                                             << "";
        QTest::newRow("unstar moves it down") << "ABCDEF"
                                              << "BCDAEF"
                                              << "A:-3 B:1 D:1 F:0"
                                              << "";
        // C is filtered out and gets no offset. D, E and F each move up one row, and B does not
        // move.
        QTest::newRow("filtered rows are absent") << "ABCDEF"
                                                  << "ABDEF"
                                                  << "B:0 D:1 F:1"
                                                  << "C";
        // X has no old place, so it starts at 0 in its new one. F is pushed out of the list and is
        // absent.
        QTest::newRow("new rows appear in place") << "ABCDEF"
                                                  << "AXBCDE"
                                                  << "X:0 B:-1 E:-1"
                                                  << "F";
        QTest::newRow("a row from below the viewport moves into sight") << "ABCDEFGHIJ"
                                                                        << "JABCDEFGHI"
                                                                        << "J:9 A:-1 E:-1"
                                                                        << "GHI";
        // A goes from row 0 to row 9, out of view, and is still animated from 9 rows up. H moves
        // from row 7 to row 6, both out of view, so it is absent.
        QTest::newRow("a row leaving the viewport is followed out") << "ABCDEFGHIJ"
                                                                    << "BCDEFGHIJA"
                                                                    << "A:-9 B:1 G:1"
                                                                    << "H";
    }

    void rowsStartFromTheirOldPlaces()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(QString, startRows);
        QFETCH(QString, absent);

        MovingList list(before);
        // The view must be shown before the reorder, so the rows have on-screen places to move
        // from.
        QVERIFY(QTest::qWaitForWindowExposed(&list.view));
        list.reorder(after);
        RowMoveAnimator& moves = list.moves();
        QVERIFY(moves.isRunning());

        QMap<QString, int> starts;
        // Parses an entry such as "D:2" into D -> 2 * 40 = 80 px.
        for (const QString& entry : startRows.split(QLatin1Char(' ')))
            starts.insert(entry.section(QLatin1Char(':'), 0, 0),
                          entry.section(QLatin1Char(':'), 1).toInt() * RowHeight);

        moves.setProgress(0);
        for (auto it = starts.cbegin(); it != starts.cend(); ++it) {
            // At progress 0 the current offset equals the start offset, so every row is drawn at
            // its old place.
            QCOMPARE(moves.startOffset(it.key()), std::optional<int>(it.value()));
            QCOMPARE(moves.offset(it.key()), std::optional<int>(it.value()));
        }
        // A row with no animation reports nullopt, not 0.
        for (const QChar row : absent)
            QCOMPARE(moves.offset(QString(row)), std::nullopt);

        // Half way along a symmetric curve a row is half way; at the end every row is home.
        moves.setProgress(0.5);
        for (auto it = starts.cbegin(); it != starts.cend(); ++it)
            QVERIFY2(std::abs(*moves.offset(it.key()) - it.value() / 2) <= 1, qPrintable(it.key()));
        moves.setProgress(1);
        for (auto it = starts.cbegin(); it != starts.cend(); ++it)
            QCOMPARE(moves.offset(it.key()), std::optional<int>(0));
    }

    void movingRowsArePaintedAtTheirPlacesNow()
    {
        MovingList list(QStringLiteral("ABCDEF"));
        QVERIFY(QTest::qWaitForWindowExposed(&list.view));
        list.reorder(QStringLiteral("ADBCEF"), QStringLiteral("D"));
        RowMoveAnimator& moves = list.moves();
        moves.setProgress(0.5);
        const QList<RowMoveAnimator::Placement> placements = moves.placements();
        // One placement per model row, all six being visible.
        QCOMPARE(placements.size(), 6);
        // The changed row is painted last, over the rows it passes, half way between rows 3 and 1.
        QCOMPARE(placements.last().row, 1);
        // Half way from row 3 (120 px) to row 1 (40 px) is 80 px, the top of row 2.
        QCOMPARE(placements.last().rect.top(), 2 * RowHeight);
        // The changed row D, model row 1, is still part way through its change. A row that did not
        // change reports exactly 1.
        QVERIFY(moves.changeProgress(list.model.index(1, 0)) < 1.0);
        QCOMPARE(moves.changeProgress(list.model.index(0, 0)), 1.0);
        // Painting a frame part way is safe and leaves the motion running.
        QVERIFY(!list.view.grab().isNull());
        // grab() paints a frame, and the motion must survive it.
        QVERIFY(moves.isRunning());
    }

    void aSecondChangeStartsFromWhereTheRowsStand()
    {
        MovingList list(QStringLiteral("ABCDEF"));
        QVERIFY(QTest::qWaitForWindowExposed(&list.view));
        list.reorder(QStringLiteral("ADBCEF"), QStringLiteral("D"));
        RowMoveAnimator& moves = list.moves();
        moves.setProgress(0.5); // D half way up: one row below its new place
        list.reorder(QStringLiteral("ABCDEF"), QStringLiteral("D"));
        QVERIFY(moves.isRunning());
        // The new change restarts the curve at 0 instead of continuing from 0.5.
        QCOMPARE(moves.progress(), 0.0);
        // D stands at row 2 and heads back to row 3; B, half way down to row 2, heads back to 1.
        QCOMPARE(moves.startOffset(QStringLiteral("D")), std::optional<int>(-RowHeight));
        // B stands at 60 px, half way from 40 to 80, and its new place is row 1 at 40 px, so it
        // starts 20 px below. D stands at 80 px and heads to 120 px, which gives the -40 above.
        QCOMPARE(moves.startOffset(QStringLiteral("B")), std::optional<int>(RowHeight / 2));
    }

    void unchangedOrderDoesNotMove()
    {
        MovingList list(QStringLiteral("ABCDEF"));
        QVERIFY(QTest::qWaitForWindowExposed(&list.view));
        list.reorder(QStringLiteral("ABCDEF"));
        // The order is the same before and after, so no row has moved and no motion starts.
        QVERIFY(!list.moves().isRunning());
    }

    void anythingMovingTheRowsStopsTheMotion_data()
    {
        // Each row names one way the rows can shift under a running motion.
        QTest::addColumn<QString>("interruption");
        QTest::newRow("scroll") << "scroll";
        QTest::newRow("model rebuilt") << "rebuild";
        QTest::newRow("resize") << "resize";
        QTest::newRow("hidden") << "hide";
    }

    void anythingMovingTheRowsStopsTheMotion()
    {
        QFETCH(QString, interruption);
        MovingList list(QStringLiteral("ABCDEFGHIJ"));
        QVERIFY(QTest::qWaitForWindowExposed(&list.view));
        list.reorder(QStringLiteral("ADBCEFGHIJ"), QStringLiteral("D"));
        RowMoveAnimator& moves = list.moves();
        QVERIFY(moves.isRunning());
        // Ten rows in a six-row view leave room to scroll by one row. The resize shrinks the
        // viewport to three rows.
        if (interruption == QLatin1String("scroll"))
            list.view.verticalScrollBar()->setValue(RowHeight);
        else if (interruption == QLatin1String("rebuild"))
            fill(list.model, QStringLiteral("ABC"));
        else if (interruption == QLatin1String("resize"))
            list.view.resize(240, 3 * RowHeight);
        else
            list.view.hide();
        // After any of these, the motion has stopped, D has no offset and rows report a finished
        // change.
        QVERIFY(!moves.isRunning());
        QCOMPARE(moves.offset(QStringLiteral("D")), std::nullopt);
        QCOMPARE(moves.changeProgress(list.model.index(0, 0)), 1.0);
    }

    void droppingTheViewMidMotionIsSafe()
    {
        // Model and view are on the heap, so the view can be deleted mid-motion while the model
        // lives on.
        auto* model = new QStandardItemModel;
        fill(*model, QStringLiteral("ABCDEF"));
        auto* view = new RowListView;
        view->setModel(model);
        view->enableRowMoves(Qt::DisplayRole, MotionCurve::spring(0.3, 0.7));
        view->resize(240, 6 * RowHeight);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view));
        view->animateChange(QStringLiteral("F"), [model] { fill(*model, QStringLiteral("FABCDE")); });
        // QPointer becomes null once the animator is destroyed, which the check after the delete
        // relies on.
        QPointer<RowMoveAnimator> moves = view->rowMoves();
        QVERIFY(moves && moves->isRunning());
        delete view;
        // The animator is destroyed along with its view.
        QVERIFY(!moves);
        // The frames that would have followed find nothing to move (a sanitizer run shows any
        // late access); the model is still usable.
        QTest::qWait(50);
        // Refilling the model after the view is gone must not reach the deleted view or animator.
        fill(*model, QStringLiteral("AB"));
        QCOMPARE(model->rowCount(), 2);
        delete model;
    }
};

QTEST_MAIN(RowMovesTest)
#include "tst_rowmoves.moc"

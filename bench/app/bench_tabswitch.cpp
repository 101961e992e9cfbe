// The Workflow tab switch with a full ledger (500 records with 20 KB of realistic logs): from the
// tab change until the new screen has been painted, in the main window as velm shows it. Reference:
// the floor window's tab switch, measured the same way, in turns. Offscreen platform.
#include "BenchClock.h"
#include "BenchReport.h"
#include "FloorWindow.h"
#include "LedgerFixture.h"
#include "app/ContentState.h"
#include "app/ContentView.h"
#include "platform/Platform.h"
#include "store/NativeStorageService.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

namespace {

// Notes the first paint of any widget of one window.
class PaintWatch : public QObject
{
public:
    // The filter sits on the application, not on the window, so paints of child widgets reach
    // eventFilter too.
    explicit PaintWatch(QWidget* window)
        : m_window(window)
    {
        qApp->installEventFilter(this);
    }

    struct Times
    {
        // Stays -1 when no paint arrived before the deadline; main treats a negative value as
        // failure.
        double wallMs = -1;
        double cpuMs = 0; // the main thread's own
    };

    // From `change` until the window has painted after it.
    Times time(const std::function<void()>& change)
    {
        // Cleared before the change runs, so a paint that came earlier is not counted against this
        // change.
        m_painted = false;
        Times times;
        const double cpuBefore = BenchClock::threadCpuMs();
        QElapsedTimer timer;
        timer.start();
        change();
        const QDeadlineTimer deadline(10000);
        // Polls for up to 10 s until eventFilter sets the flag.
        while (!m_painted && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        if (m_painted)
            times.wallMs = BenchClock::msSince(timer);
        // Taken even without a paint; it includes the main thread's own work in the wait loop.
        times.cpuMs = BenchClock::threadCpuMs() - cpuBefore;
        return times;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Any widget whose top-level window is the watched one counts, so a repaint of one child
        // ends the wait.
        if (event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window() == m_window)
            m_painted = true;
        // Returning false lets every event go on to its widget unchanged.
        return false;
    }

private:
    QWidget* m_window;
    bool m_painted = false;
};

// Keeps running events for the whole 200 ms, so layouts and paints left from the last step finish
// before the next measurement.
void settle()
{
    const QDeadlineTimer deadline(200);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    BenchReport report(argc, argv);
    if (!report.valid())
        return 2;
    const int rounds = report.rounds(30, 5);

    QTemporaryDir home;
    // The home override comes before the fixture is written and before the shared storage service
    // is first used, so the service reads the fixture's ledger.
    Platform::setHomeDirectoryOverride(home.path());
    if (LedgerFixture::writeFullLedger(home.path()) < 0)
        return report.finish(false);
    Theme::apply(app);

    FloorWindow floor;
    floor.show();
    ContentView view;
    view.resize(1280, 820);
    view.show();
    NativeStorageService& ledger = NativeStorageService::shared();
    const QDeadlineTimer loaded(30000);
    while (!ledger.isLoaded() && !loaded.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    // 500 records confirm the service read the fixture's full ledger and not an empty home.
    if (ledger.getDeployments().size() != 500) {
        std::fprintf(stderr, "the full ledger did not load\n");
        return report.finish(false);
    }
    settle();

    // Both filters see every paint; each keeps only its own window's.
    PaintWatch viewPaints(&view);
    PaintWatch floorPaints(&floor);
    BenchRow workflow{QStringLiteral("Workflow tab switch, full ledger"), QStringLiteral("ms")};
    workflow.referenceName = QStringLiteral("floor window's tab switch");
    workflow.target = BenchRow::Target::Figure;
    workflow.targetMax = 50;
    BenchRow cpu{QStringLiteral("Workflow tab switch, full ledger: main-thread CPU"), QStringLiteral("ms")};
    cpu.referenceName = workflow.referenceName;
    // rounds + 1 passes, the first discarded: rounds = 30 gives 31 passes and 30 samples per row.
    for (int i = 0; i <= rounds; ++i) { // round 0 warms up
        // Both windows leave their measured tab first, so each timed change is a real switch and
        // not a no-op.
        view.state().setActiveTab(NavTab::History);
        floor.tabs()->setCurrentIndex(1);
        settle();
        const PaintWatch::Times screen = viewPaints.time([&] { view.state().setActiveTab(NavTab::Workflow); });
        // The floor switch is timed right after the screen's, in the same pass, so both face the
        // same machine load.
        const PaintWatch::Times tab = floorPaints.time([&] { floor.tabs()->setCurrentIndex(0); });
        // One missing paint ends the whole run as a failure rather than leaving a gap in the
        // samples.
        if (screen.wallMs < 0 || tab.wallMs < 0) {
            std::fprintf(stderr, "a window did not paint\n");
            return report.finish(false);
        }
        if (i == 0)
            continue;
        workflow.figure.push_back(screen.wallMs);
        workflow.reference.push_back(tab.wallMs);
        cpu.figure.push_back(screen.cpuMs);
        cpu.reference.push_back(tab.cpuMs);
    }
    report.note(QStringLiteral("%1 rounds, offscreen platform, 1280 × 820").arg(rounds));
    report.add(workflow);
    report.add(cpu);
    return report.finish();
}

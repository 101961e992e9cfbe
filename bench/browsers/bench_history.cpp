// The History & Audit screen over a full ledger (500 deployments with 20 KB of realistic logs,
// 500 audit events), offscreen. Every step ends when what it changed is painted:
//   build      a new screen built, shown and painted, on each of its three tabs; reference: the
//              floor window built, shown and painted the same way;
//   keystroke  one character typed into (or erased from) the search field, to the painted frame,
//              on the deployments list and on the environments table; reference: the same key
//              in a bare line edit;
//   detail     the detail sheet of a deployment opened with its 20 KB log;
//   ledger     the longest event-loop stall while a service reads the ledger (off the main
//              thread); reference: an idle event loop watched as long.
#include "BenchClock.h"
#include "BenchReport.h"
#include "FloorWindow.h"
#include "LedgerFixture.h"
#include "StallMeter.h"
#include "browsers/history/DeploymentDetailDialog.h"
#include "browsers/history/DeploymentDetailState.h"
#include "browsers/history/HistoryState.h"
#include "browsers/history/HistoryView.h"
#include "platform/Platform.h"
#include "store/NativeStorageService.h"
#include "ui/SearchField.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

constexpr int Records = 500;

// The shared full ledger, with more projects, a third environment, stopped runs and an audit
// trail, so every part of the screen has work to do.
bool writeLedger(const QString& home)
{
    StorageContainer ledger = LedgerFixture::fullLedger(Records);
    for (DeploymentRecord& r : ledger.deployments) {
        r.projectName = QStringLiteral("Service %1 API").arg(r.id % 24);
        r.repositorySlug = QStringLiteral("q7lab/service-%1-api").arg(r.id % 24);
        if (r.id % 7 == 0)
            r.environment = QStringLiteral("staging");
        if (r.id % 11 == 0)
            r.status = QStringLiteral("ABORTED");
        r.createdAt = QDateTime(QDate(2025, 1, 1), QTime(8, 0), Qt::UTC).addSecs(r.id * 3600).toString(Qt::ISODate);

        AuditLogRecord a;
        a.id = r.id;
        a.eventType = QStringLiteral("DEPLOYMENT_SUCCEEDED");
        a.sourceSystem = QStringLiteral("Pipeline");
        a.message = QStringLiteral("Deployment #%1 of %2 to %3 succeeded (Jenkins Build #%4) after 42s.")
                        .arg(r.id)
                        .arg(r.projectName, r.environment.toUpper())
                        .arg(r.id);
        a.createdAt = r.createdAt;
        ledger.auditLogs.append(a);
    }
    ledger.nextAuditId = Records + 1;
    const QString directory = QDir(home).filePath(QStringLiteral(".korvane"));
    QFile file(QDir(directory).filePath(QStringLiteral("data.json")));
    const QByteArray bytes = ledger.toJson();
    return QDir().mkpath(directory) && file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

struct Times
{
    double wallMs = 0;
    double cpuMs = 0; // the main thread's own
};

Times timed(const std::function<void()>& step)
{
    const double cpu = BenchClock::threadCpuMs();
    QElapsedTimer wall;
    wall.start();
    step();
    return {BenchClock::msSince(wall), BenchClock::threadCpuMs() - cpu};
}

// What the event loop has queued (delayed layouts), then the window painted now.
void settleAndPaint(QWidget& window)
{
    QCoreApplication::processEvents();
    window.repaint();
}

// A key press to the parts it changed painted, as the event loop paints the next frame.
void keystrokeToFrame(const std::function<void()>& press)
{
    press();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    QCoreApplication::processEvents();
}

void waitFor(const std::function<bool()>& done, int ms)
{
    const QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
}

BenchRow row(const QString& name, const QString& reference, double targetMs = 0)
{
    BenchRow r(name, QStringLiteral("ms"));
    r.referenceName = reference;
    if (targetMs > 0) {
        r.target = BenchRow::Target::Figure;
        r.targetMax = targetMs;
    }
    return r;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    BenchReport report(argc, argv);
    if (!report.valid())
        return 2;
    const int rounds = report.rounds(15, 3);

    QTemporaryDir home;
    Platform::setHomeDirectoryOverride(home.path());
    if (!writeLedger(home.path()))
        return report.finish(false);
    Theme::apply(app);

    // The ledger is read on the service's worker; the main thread only takes the result.
    BenchRow stall = row(QStringLiteral("History: longest stall while the ledger is read"),
                         QStringLiteral("idle event loop, as long"));
    BenchRow readCpu = row(QStringLiteral("History: main-thread CPU while the ledger is read"),
                           QStringLiteral("idle event loop, as long"));
    for (int i = 0; i < report.rounds(5, 1); ++i) {
        StallMeter meter;
        QElapsedTimer wall;
        wall.start();
        const double cpu = BenchClock::threadCpuMs();
        meter.start();
        NativeStorageService reader(Platform::dataDirectory());
        waitFor([&] { return reader.isLoaded(); }, 60000);
        stall.figure.push_back(meter.stop());
        readCpu.figure.push_back(BenchClock::threadCpuMs() - cpu);
        if (reader.getDeployments().size() != Records) {
            std::fprintf(stderr, "the ledger did not load\n");
            return report.finish(false);
        }
        const int idleMs = int(BenchClock::msSince(wall));
        const double idleCpu = BenchClock::threadCpuMs();
        meter.start();
        waitFor([] { return false; }, idleMs);
        stall.reference.push_back(meter.stop());
        readCpu.reference.push_back(BenchClock::threadCpuMs() - idleCpu);
    }
    report.add(stall);
    report.add(readCpu);

    NativeStorageService& ledger = NativeStorageService::shared();
    waitFor([&] { return ledger.isLoaded(); }, 60000);
    if (ledger.getDeployments().size() != Records) {
        std::fprintf(stderr, "the ledger did not load\n");
        return report.finish(false);
    }

    const HistoryState::Tab tabs[] = {HistoryState::Tab::Deployments, HistoryState::Tab::AuditTrail,
                                      HistoryState::Tab::Environments};
    const QString tabNames[] = {QStringLiteral("deployments"), QStringLiteral("audit trail"),
                                QStringLiteral("environments")};
    for (int t = 0; t < 3; ++t) {
        BenchRow build = row(QStringLiteral("History: build screen, ") + tabNames[t],
                             QStringLiteral("floor window built and painted"), 100);
        BenchRow buildCpu = row(QStringLiteral("History: build screen, ") + tabNames[t] + QStringLiteral(": CPU"),
                                QStringLiteral("floor window built and painted"));
        for (int i = 0; i <= rounds; ++i) { // round 0 loads fonts and icons
            std::unique_ptr<HistoryView> view;
            const Times screen = timed([&] {
                auto state = HistoryState::create(ledger);
                state->setSelectedTab(tabs[t]);
                view = std::make_unique<HistoryView>(state, HistoryView::OnRollback());
                view->resize(1280, 800);
                view->show();
                settleAndPaint(*view);
            });
            view.reset();
            std::unique_ptr<FloorWindow> floor;
            const Times reference = timed([&] {
                floor = std::make_unique<FloorWindow>();
                floor->resize(1280, 800);
                floor->show();
                settleAndPaint(*floor);
            });
            floor.reset();
            QCoreApplication::processEvents();
            if (i == 0)
                continue;
            build.figure.push_back(screen.wallMs);
            build.reference.push_back(reference.wallMs);
            buildCpu.figure.push_back(screen.cpuMs);
            buildCpu.reference.push_back(reference.cpuMs);
        }
        report.add(build);
        report.add(buildCpu);
    }

    // Typing "service 1" and erasing it again, key by key, beside the same keys in a bare field.
    QLineEdit bare;
    bare.resize(260, 30);
    bare.show();
    settleAndPaint(bare);
    for (const int t : {0, 2}) {
        auto state = HistoryState::create(ledger);
        state->setSelectedTab(tabs[t]);
        HistoryView view(state, HistoryView::OnRollback());
        view.resize(1280, 800);
        view.show();
        settleAndPaint(view);
        auto* search = view.findChild<SearchField*>(QStringLiteral("historySearchField"));
        if (!search)
            return report.finish(false);
        BenchRow keys = row(QStringLiteral("History: search keystroke to frame, ") + tabNames[t],
                            QStringLiteral("the same key in a bare line edit"), 16);
        BenchRow keysCpu =
            row(QStringLiteral("History: search keystroke to frame, ") + tabNames[t] + QStringLiteral(": CPU"),
                QStringLiteral("the same key in a bare line edit"));
        auto press = [&](QWidget* field, const QString& typed, int k) {
            if (k < typed.size())
                QTest::keyClick(field, typed.at(k).toLatin1());
            else
                QTest::keyClick(field, Qt::Key_Backspace);
        };
        const QString typed = QStringLiteral("service 1");
        for (int i = 0; i < rounds; ++i) {
            for (int k = 0; k < typed.size() * 2; ++k) {
                const Times screen = timed([&] { keystrokeToFrame([&] { press(search, typed, k); }); });
                const Times reference = timed([&] { keystrokeToFrame([&] { press(&bare, typed, k); }); });
                keys.figure.push_back(screen.wallMs);
                keys.reference.push_back(reference.wallMs);
                keysCpu.figure.push_back(screen.cpuMs);
                keysCpu.reference.push_back(reference.cpuMs);
            }
        }
        if (!state->searchQuery().isEmpty() || !bare.text().isEmpty())
            return report.finish(false);
        report.add(keys);
        report.add(keysCpu);
    }

    auto state = HistoryState::create(ledger);
    HistoryView view(state, HistoryView::OnRollback());
    view.resize(1280, 800);
    view.show();
    settleAndPaint(view);
    BenchRow detail(QStringLiteral("History: open detail sheet, 20 KB log"), QStringLiteral("ms"));
    for (int i = 0; i <= rounds; ++i) {
        const Times opened = timed([&] {
            state->selectDeployment(qsizetype(i % Records));
            if (QWidget* sheet = view.detailDialog())
                settleAndPaint(*sheet);
        });
        if (!view.detailDialog())
            return report.finish(false);
        if (i > 0)
            detail.figure.push_back(opened.wallMs);
        state->detail().close();
        QCoreApplication::processEvents();
    }
    report.add(detail);
    report.note(QStringLiteral("%1 rounds; %2 deployments with about 20 KB of logs each and %2 audit events; "
                               "offscreen, 1280 × 800")
                    .arg(rounds)
                    .arg(Records));
    return report.finish();
}

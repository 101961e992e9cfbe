// The History & Audit screen over a full ledger (500 deployments with 20 KB logs each, about
// 10 MB on disk, and 500 audit events), offscreen:
//   ledger    the file read into memory, off the main thread (the main thread's stall is given);
//   build     a new screen built, shown, laid out and painted once, on each of its three tabs;
//   keystroke one character typed into (or erased from) the search field, to a painted frame,
//             on the deployments list and on the environments table;
//   detail    the detail sheet of a deployment opened with its 20 KB log, to a painted sheet.
//
//   bench_history [rounds]
#include "ScreenTiming.h"
#include "browsers/history/DeploymentDetailDialog.h"
#include "browsers/history/DeploymentDetailState.h"
#include "browsers/history/HistoryState.h"
#include "browsers/history/HistoryView.h"
#include "platform/Platform.h"
#include "store/NativeStorageService.h"
#include "store/StorageContainer.h"
#include "ui/SearchField.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QTimer>

using namespace ScreenTiming;

namespace {

constexpr int Records = 500;
constexpr int LogBytes = 20 * 1024;

// A run's console as the pipeline writes it, grown to about LogBytes.
QString runLog(int id, QRandomGenerator& random)
{
    QString log = QStringLiteral("--- [ORCHESTRATION DISPATCH STARTED AT 2025-03-01 09:30:00 +0000] ---\n");
    int line = 0;
    while (log.size() < LogBytes) {
        switch (line++ % 5) {
        case 0: log += QStringLiteral("[Jenkins] | [INFO] Building module-%1 (step %2)\n").arg(id).arg(line); break;
        case 1:
            log += QStringLiteral("[Jenkins] | Downloaded \"com.q7lab:lib-%1:2.%2\" — 12.4 kB ✓\n").arg(line).arg(id);
            break;
        case 2:
            log += QStringLiteral("[Jenkins] | {\"status\":\"ok\",\"elapsed\":%1}\n").arg(random.bounded(1000));
            break;
        case 3:
            log += QStringLiteral("[Bitbucket] Marking Commit %1 as INPROGRESS...\n").arg(random.generate(), 8, 16);
            break;
        default:
            log += QStringLiteral("[HealthCheck] 🟢 HTTP 200 OK — Service verified healthy! テスト\n");
            break;
        }
    }
    return log;
}

bool writeLedger(const QString& directory)
{
    QRandomGenerator random(7);
    const QStringList environments{QStringLiteral("dev"), QStringLiteral("uat"), QStringLiteral("staging")};
    const QStringList statuses{QStringLiteral("SUCCESS"), QStringLiteral("SUCCESS"), QStringLiteral("SUCCESS"),
                               QStringLiteral("FAILED"), QStringLiteral("ABORTED")};
    const QDateTime start(QDate(2025, 1, 1), QTime(8, 0), Qt::UTC);
    StorageContainer container;
    for (int id = Records; id >= 1; --id) {
        DeploymentRecord r;
        r.id = id;
        r.environment = environments.at(id % 7 == 0 ? 2 : id % 2);
        r.projectName = QStringLiteral("Service %1 API").arg(id % 24);
        r.repositorySlug = QStringLiteral("q7lab/service-%1-api").arg(id % 24);
        r.gitRef = id % 3 == 0 ? QStringLiteral("release-%1").arg(id) : QStringLiteral("master");
        r.commitHash = QStringLiteral("%1").arg(random.generate64(), 16, 16, QLatin1Char('0')).repeated(3).left(40);
        if (id % 4 != 0)
            r.jiraIssueKey = QStringLiteral("SVC-%1").arg(id);
        r.jenkinsJobPath = QStringLiteral("services/service-%1-api").arg(id % 24);
        r.jenkinsBuildNumber = 1000 + id;
        r.status = statuses.at(id % statuses.size());
        r.logs = runLog(id, random);
        r.triggeredBy = QStringLiteral("operator-%1").arg(id % 5);
        r.durationSeconds = 30 + id % 90;
        r.createdAt = start.addSecs(qint64(id) * 3600).toString(Qt::ISODate);
        container.deployments.append(r);

        AuditLogRecord a;
        a.id = id;
        a.eventType = QStringLiteral("DEPLOYMENT_SUCCEEDED");
        a.sourceSystem = QStringLiteral("Pipeline");
        a.message = QStringLiteral("Deployment #%1 of %2 to %3 succeeded (Jenkins Build #%4) after 42s.")
                        .arg(id)
                        .arg(r.projectName, r.environment.toUpper())
                        .arg(1000 + id);
        a.createdAt = r.createdAt;
        container.auditLogs.append(a);
    }
    container.nextDeploymentId = Records + 1;
    container.nextAuditId = Records + 1;
    QDir().mkpath(directory);
    QFile file(QDir(directory).filePath(QStringLiteral("data.json")));
    const QByteArray bytes = container.toJson();
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    QApplication app(argc, argv);
    Platform::setHomeDirectoryOverride(home.path());
    const int rounds = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 15;
    QTextStream out(stdout);
    if (!writeLedger(Platform::dataDirectory()))
        return 1;
    out << "ledger: " << QFileInfo(QDir(Platform::dataDirectory()).filePath(QStringLiteral("data.json"))).size()
        << " bytes\n";
    Theme::apply(app);

    // The ledger is read on its worker thread; the main thread only takes the result.
    Stopwatch load;
    NativeStorageService& ledger = NativeStorageService::shared();
    double longestStall = 0;
    QElapsedTimer tick;
    tick.start();
    QTimer meter;
    meter.setInterval(1);
    QObject::connect(&meter, &QTimer::timeout, &meter, [&] {
        longestStall = std::max(longestStall, double(tick.nsecsElapsed()) / 1e6);
        tick.restart();
    });
    meter.start();
    while (!ledger.isLoaded())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    meter.stop();
    out << QStringLiteral("ledger read into memory: %1 ms wall, main thread %2 ms cpu, longest stall %3 ms\n")
               .arg(load.wallMs(), 0, 'f', 1)
               .arg(load.cpuMs(), 0, 'f', 1)
               .arg(longestStall, 0, 'f', 1);
    if (ledger.getDeployments().size() != Records)
        return 1;

    const HistoryState::Tab tabs[] = {HistoryState::Tab::Deployments, HistoryState::Tab::AuditTrail,
                                      HistoryState::Tab::Environments};
    const QString tabNames[] = {QStringLiteral("deployments"), QStringLiteral("audit trail"),
                                QStringLiteral("environments")};
    for (int t = 0; t < 3; ++t) {
        Figures build;
        for (int i = 0; i <= rounds; ++i) {
            Stopwatch watch;
            auto state = HistoryState::create(ledger);
            state->setSelectedTab(tabs[t]);
            auto view = std::make_unique<HistoryView>(state, HistoryView::OnRollback());
            view->resize(1280, 800);
            view->show();
            settleAndPaint(*view);
            if (i > 0) // the first round also loads fonts and icons
                build.add(watch);
        }
        out << build.line(QStringLiteral("build screen, ") + tabNames[t]) << '\n';
    }

    for (const int t : {0, 2}) {
        auto state = HistoryState::create(ledger);
        state->setSelectedTab(tabs[t]);
        HistoryView view(state, HistoryView::OnRollback());
        view.resize(1280, 800);
        view.show();
        settleAndPaint(view);
        auto* search = view.findChild<SearchField*>(QStringLiteral("historySearchField"));
        KeystrokeFigures keys;
        for (int i = 0; i < rounds; ++i) {
            for (const QChar c : QStringLiteral("service 1"))
                timeKeystroke(
                    view, [&] { QTest::keyClick(search, c.toLatin1()); }, keys);
            for (int k = 0; k < 9; ++k)
                timeKeystroke(
                    view, [&] { QTest::keyClick(search, Qt::Key_Backspace); }, keys);
        }
        out << keys.frame.line(QStringLiteral("keystroke, search on ") + tabNames[t]) << '\n';
        out << keys.handling.line(QStringLiteral("  of which before painting")) << '\n';
        out << keys.wholeWindow.line(QStringLiteral("  whole window repainted")) << '\n';
    }

    auto state = HistoryState::create(ledger);
    HistoryView view(state, HistoryView::OnRollback());
    view.resize(1280, 800);
    view.show();
    settleAndPaint(view);
    Figures detail;
    for (int i = 0; i <= rounds; ++i) {
        Stopwatch watch;
        state->selectDeployment(qsizetype(i % Records));
        QWidget* sheet = view.detailDialog();
        if (!sheet)
            return 1;
        settleAndPaint(*sheet);
        if (i > 0)
            detail.add(watch);
        state->detail().close();
        QCoreApplication::processEvents();
    }
    out << detail.line(QStringLiteral("open detail sheet, 20 KB log")) << '\n';
    return 0;
}

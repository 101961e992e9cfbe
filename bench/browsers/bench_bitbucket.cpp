// The Bitbucket screen with the sandbox's 600-repository scale data set, offscreen:
//   build    a new screen shown, the 600 repositories presented, laid out and painted once;
//   present  the 600 repositories arriving in a screen that is already shown, to a painted frame;
//   keystroke one character typed into (or erased from) a search field, to a painted frame;
//   scroll   the list moved by one wheel step, to a painted frame.
// A step ends when what it changed is painted, as the event loop paints it; keystrokes and
// scrolling also give the time to repaint the whole 1280 × 800 window, an upper bound. Wall-clock
// and the main thread's CPU time are both given; on a busy machine the CPU time is the steadier.
// The repositories are loaded once through the connector (not timed here; bench_connectors
// times that), so the figures are the screen's own work. Targets: a screen built in 100 ms, a
// keystroke painted in 16 ms.
//
//   bench_bitbucket [--quick] [--json <file>] [rounds]
#include "BenchReport.h"
#include "SandboxSettings.h"
#include "ScreenSteps.h"
#include "ServiceSandbox.h"
#include "browsers/bitbucket/BitbucketState.h"
#include "browsers/bitbucket/BitbucketView.h"
#include "connectors/NativeBitbucketService.h"
#include "platform/Platform.h"
#include "store/SettingsStore.h"
#include "ui/SearchField.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QListView>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

using namespace ScreenSteps;

namespace {

QCoro::Task<> fetch(std::shared_ptr<Result<QList<BitbucketRepo>>> out, std::shared_ptr<bool> done)
{
    *out = co_await NativeBitbucketService::shared().getRepositoriesDetailed();
    *done = true;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Nothing of this run reaches the user's own settings or preferences.
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    QApplication app(argc, argv);
    Platform::setHomeDirectoryOverride(home.path());
    BenchReport report(argc, argv);
    if (!report.valid())
        return 2;
    const QStringList own = report.arguments();
    const int rounds = own.isEmpty() ? report.rounds(15, 2) : own.first().toInt();
    if (rounds < 1) {
        std::fprintf(stderr, "usage: bench_bitbucket [--quick] [--json <file>] [rounds]\n");
        return 2;
    }

    ServiceSandbox sandbox;
    sandbox.loadScaleDataset();
    if (!sandbox.start()) {
        std::fprintf(stderr, "the emulator could not start\n");
        return report.finish(false);
    }
    SandboxSettings::configure(sandbox, SettingsStore::shared());
    Theme::apply(app);

    auto loaded = std::make_shared<Result<QList<BitbucketRepo>>>();
    auto done = std::make_shared<bool>(false);
    fetch(loaded, done);
    const QDeadlineTimer deadline(60000);
    while (!*done && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    if (!*done || !loaded->ok() || loaded->value.size() != 600) {
        std::fprintf(stderr, "the scale data set did not load: %lld repositories%s\n",
                     static_cast<long long>(loaded->value.size()), *done ? "" : " before the deadline");
        return report.finish(false);
    }

    StepFigures build;
    StepFigures present;
    for (int i = 0; i <= rounds; ++i) {
        ScreenStopwatch watch;
        auto state = BitbucketState::create();
        auto view = std::make_unique<BitbucketView>(state, BitbucketView::SendToWorkflow());
        view->resize(1280, 800);
        view->show();
        state->presentRepositories(*loaded);
        settleAndPaint(*view);
        if (i > 0) // the first round also loads fonts and icons
            build.add(watch);

        state->presentRepositories({});
        settleAndPaint(*view);
        watch.restart();
        state->presentRepositories(*loaded);
        settleAndPaint(*view);
        if (i > 0)
            present.add(watch);
    }
    build.report(report, QStringLiteral("Bitbucket screen build, 600 repositories"), 100);
    present.report(report, QStringLiteral("600 repositories into a shown screen"));

    auto state = BitbucketState::create();
    BitbucketView view(state, BitbucketView::SendToWorkflow());
    view.resize(1280, 800);
    view.show();
    state->presentRepositories(*loaded);
    settleAndPaint(view);

    auto* repoSearch = view.findChild<SearchField*>(QStringLiteral("repoSearchField"));
    auto* projectSearch = view.findChild<SearchField*>(QStringLiteral("projectSearchField"));
    if (!repoSearch || !projectSearch) {
        std::fprintf(stderr, "the screen has no search fields\n");
        return report.finish(false);
    }
    KeystrokeFigures repoKeys;
    KeystrokeFigures projectKeys;
    for (int i = 0; i < rounds; ++i) {
        typeAndErase(view, repoSearch, QStringLiteral("service-1"), repoKeys);
        typeAndErase(view, projectSearch, QStringLiteral("project 1"), projectKeys);
    }
    for (const auto& [name, figures] : {std::pair{QStringLiteral("repository search"), &repoKeys},
                                        std::pair{QStringLiteral("project search"), &projectKeys}}) {
        figures->frame.report(report, QStringLiteral("Bitbucket keystroke, ") + name, 16);
        report.add(BenchRow{QStringLiteral("Bitbucket keystroke, ") + name + QStringLiteral(": until laid out"),
                            QStringLiteral("ms"), figures->handling.wall});
        report.add(BenchRow{QStringLiteral("Bitbucket keystroke, ") + name + QStringLiteral(": whole window repainted"),
                            QStringLiteral("ms"), figures->wholeWindow.wall});
    }

    StepFigures scroll;
    std::vector<double> scrollWhole;
    QScrollBar* bar = view.repoList()->verticalScrollBar();
    const int step = bar->singleStep() * 3; // one wheel notch
    for (int i = 0; i < rounds * 20 && bar->value() < bar->maximum(); ++i) {
        ScreenStopwatch watch;
        bar->setValue(bar->value() + step);
        paintPending();
        scroll.add(watch);
        view.repaint();
        scrollWhole.push_back(watch.wallMs());
    }
    scroll.report(report, QStringLiteral("Bitbucket list, one wheel step"), 16);
    report.add(BenchRow{QStringLiteral("Bitbucket list, one wheel step: whole window repainted"), QStringLiteral("ms"),
                        scrollWhole});
    report.note(QStringLiteral("%1 repositories, %2 rounds, offscreen platform, 1280 × 800")
                    .arg(loaded->value.size())
                    .arg(rounds));
    return report.finish();
}

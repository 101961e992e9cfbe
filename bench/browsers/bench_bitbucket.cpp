// The Bitbucket screen with the sandbox's 600-repository scale data set, offscreen:
//   build    a new screen shown, the 600 repositories presented, laid out and painted once;
//   present  the 600 repositories arriving in a screen that is already shown, to a painted frame;
//   keystroke one character typed into (or erased from) a search field, to a painted frame;
//   scroll   the list moved by one wheel step, to a painted frame.
// A step ends when what it changed is painted, as the event loop paints it; keystrokes and
// scrolling also give the time to repaint the whole 1280 × 800 window, an upper bound. Wall-clock
// and the main thread's CPU time are both given; on a busy machine the CPU time is the steadier.
// The repositories are loaded once through the connector (not timed here; bench_connectors
// times that), so the figures are the screen's own work.
//
//   bench_bitbucket [rounds]
#include "ServiceSandbox.h"
#include "browsers/bitbucket/BitbucketState.h"
#include "browsers/bitbucket/BitbucketView.h"
#include "connectors/NativeBitbucketService.h"
#include "platform/Platform.h"
#include "store/SettingsStore.h"
#include "ui/SearchField.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QListView>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

#include <algorithm>
#include <ctime>
#include <functional>
#include <memory>

namespace {

QCoro::Task<> fetch(std::shared_ptr<Result<QList<BitbucketRepo>>> out, std::shared_ptr<bool> done)
{
    *out = co_await NativeBitbucketService::shared().getRepositoriesDetailed();
    *done = true;
}

// Runs what the event loop has queued (delayed layouts), then paints the whole window now.
void settleAndPaint(QWidget& window)
{
    QCoreApplication::processEvents();
    window.repaint();
}

// Paints what the last step marked dirty, as the event loop would for the next frame.
void paintPending()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    QCoreApplication::processEvents();
}

// The main thread's own CPU time, which other processes on a busy machine do not inflate.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Wall-clock and main-thread CPU time of one measured step.
class Stopwatch
{
public:
    Stopwatch() { restart(); }
    void restart()
    {
        m_wall.start();
        m_cpu = threadCpuMs();
    }
    double wallMs() const { return double(m_wall.nsecsElapsed()) / 1e6; }
    double cpuMs() const { return threadCpuMs() - m_cpu; }

private:
    QElapsedTimer m_wall;
    double m_cpu = 0;
};

struct Figures
{
    QList<double> wall;
    QList<double> cpu;

    void add(const Stopwatch& watch)
    {
        wall.append(watch.wallMs());
        cpu.append(watch.cpuMs());
    }
    static double at(QList<double> values, double quantile)
    {
        std::sort(values.begin(), values.end());
        return values.at(std::min<qsizetype>(values.size() - 1, qsizetype(quantile * double(values.size()))));
    }
    QString line(const QString& name) const
    {
        return QStringLiteral("%1  n=%2  wall median %3 ms  p90 %4 ms  max %5 ms | cpu median %6 ms  p90 %7 ms")
            .arg(name, -32)
            .arg(wall.size(), 3)
            .arg(at(wall, 0.5), 6, 'f', 2)
            .arg(at(wall, 0.9), 6, 'f', 2)
            .arg(at(wall, 1.0), 6, 'f', 2)
            .arg(at(cpu, 0.5), 6, 'f', 2)
            .arg(at(cpu, 0.9), 6, 'f', 2);
    }
};

struct KeystrokeFigures
{
    Figures frame;       // key press to the changed parts painted
    Figures handling;    // key press to the list laid out, before painting
    Figures wholeWindow; // key press to the whole window repainted (an upper bound)
};

void timeKeystroke(QWidget& window, const std::function<void()>& press, KeystrokeFigures& figures)
{
    Stopwatch watch;
    press();
    QCoreApplication::processEvents();
    figures.handling.add(watch);
    paintPending();
    figures.frame.add(watch);
    window.repaint();
    figures.wholeWindow.add(watch);
}

// Types `text` one key at a time, then erases it, timing each keystroke to its painted frame.
void typeAndErase(QWidget& window, SearchField* field, const QString& text, KeystrokeFigures& figures)
{
    for (const QChar c : text)
        timeKeystroke(
            window, [&] { QTest::keyClick(field, c.toLatin1()); }, figures);
    for (qsizetype i = 0; i < text.size(); ++i)
        timeKeystroke(
            window, [&] { QTest::keyClick(field, Qt::Key_Backspace); }, figures);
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
    const int rounds = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 15;

    ServiceSandbox sandbox;
    sandbox.loadScaleDataset();
    if (!sandbox.start())
        return 1;
    sandbox.configureSettings(SettingsStore::shared());
    Theme::apply(app);

    auto loaded = std::make_shared<Result<QList<BitbucketRepo>>>();
    auto done = std::make_shared<bool>(false);
    fetch(loaded, done);
    while (!*done)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    QTextStream out(stdout);
    out << "repositories: " << loaded->value.size() << (loaded->ok() ? "" : " (load failed)") << '\n';
    if (loaded->value.size() != 600)
        return 1;

    Figures build;
    Figures present;
    for (int i = 0; i <= rounds; ++i) {
        Stopwatch watch;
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
    out << build.line(QStringLiteral("build screen, 600 repositories")) << '\n';
    out << present.line(QStringLiteral("present 600 into a shown screen")) << '\n';

    auto state = BitbucketState::create();
    BitbucketView view(state, BitbucketView::SendToWorkflow());
    view.resize(1280, 800);
    view.show();
    state->presentRepositories(*loaded);
    settleAndPaint(view);

    auto* repoSearch = view.findChild<SearchField*>(QStringLiteral("repoSearchField"));
    auto* projectSearch = view.findChild<SearchField*>(QStringLiteral("projectSearchField"));
    KeystrokeFigures repoKeys;
    KeystrokeFigures projectKeys;
    for (int i = 0; i < rounds; ++i) {
        typeAndErase(view, repoSearch, QStringLiteral("service-1"), repoKeys);
        typeAndErase(view, projectSearch, QStringLiteral("project 1"), projectKeys);
    }
    for (const auto& [name, figures] : {std::pair{QStringLiteral("repository search"), &repoKeys},
                                        std::pair{QStringLiteral("project search"), &projectKeys}}) {
        out << figures->frame.line(QStringLiteral("keystroke, ") + name) << '\n';
        out << figures->handling.line(QStringLiteral("  of which before painting")) << '\n';
        out << figures->wholeWindow.line(QStringLiteral("  whole window repainted")) << '\n';
    }

    Figures scroll;
    Figures scrollWhole;
    QScrollBar* bar = view.repoList()->verticalScrollBar();
    const int step = bar->singleStep() * 3; // one wheel notch
    for (int i = 0; i < rounds * 20 && bar->value() < bar->maximum(); ++i) {
        Stopwatch watch;
        bar->setValue(bar->value() + step);
        paintPending();
        scroll.add(watch);
        view.repaint();
        scrollWhole.add(watch);
    }
    out << scroll.line(QStringLiteral("scroll one wheel step")) << '\n';
    out << scrollWhole.line(QStringLiteral("  whole window repainted")) << '\n';
    return 0;
}

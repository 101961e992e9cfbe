// The Bitbucket screen with the sandbox's 600-repository scale data set, offscreen:
//   build    a new screen shown, the 600 repositories presented, laid out and painted once;
//   present  the 600 repositories arriving in a screen that is already shown, to a painted frame;
//   keystroke one character typed into (or erased from) a search field, to a painted frame;
//   scroll   the list moved by one wheel step, to a painted frame.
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
#include <functional>
#include <memory>

namespace {

QCoro::Task<> fetch(std::shared_ptr<Result<QList<BitbucketRepo>>> out, std::shared_ptr<bool> done)
{
    *out = co_await NativeBitbucketService::shared().getRepositoriesDetailed();
    *done = true;
}

// Runs what the event loop has queued (delayed layouts), then paints the window now.
void settleAndPaint(QWidget& window)
{
    QCoreApplication::processEvents();
    window.repaint();
}

struct Figures
{
    QList<double> ms;

    void add(double value) { ms.append(value); }
    double at(double quantile) const
    {
        QList<double> sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        return sorted.at(std::min<qsizetype>(sorted.size() - 1, qsizetype(quantile * double(sorted.size()))));
    }
    QString line(const QString& name) const
    {
        return QStringLiteral("%1  n=%2  median %3 ms  p90 %4 ms  max %5 ms")
            .arg(name, -34)
            .arg(ms.size(), 3)
            .arg(at(0.5), 7, 'f', 2)
            .arg(at(0.9), 7, 'f', 2)
            .arg(at(1.0), 7, 'f', 2);
    }
};

double elapsedMs(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

struct KeystrokeFigures
{
    Figures total;    // key press to painted frame
    Figures handling; // key press to the list laid out, before painting
};

void timeKeystroke(QWidget& window, SearchField* field, const std::function<void()>& press, KeystrokeFigures& figures)
{
    QElapsedTimer timer;
    timer.start();
    press();
    QCoreApplication::processEvents();
    figures.handling.add(elapsedMs(timer));
    window.repaint();
    figures.total.add(elapsedMs(timer));
    Q_UNUSED(field);
}

// Types `text` one key at a time, then erases it, timing each keystroke to its painted frame.
void typeAndErase(QWidget& window, SearchField* field, const QString& text, KeystrokeFigures& figures)
{
    for (const QChar c : text)
        timeKeystroke(
            window, field, [&] { QTest::keyClick(field, c.toLatin1()); }, figures);
    for (qsizetype i = 0; i < text.size(); ++i)
        timeKeystroke(
            window, field, [&] { QTest::keyClick(field, Qt::Key_Backspace); }, figures);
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
        QElapsedTimer timer;
        timer.start();
        auto state = BitbucketState::create();
        auto view = std::make_unique<BitbucketView>(state, BitbucketView::SendToWorkflow());
        view->resize(1280, 800);
        view->show();
        state->presentRepositories(*loaded);
        settleAndPaint(*view);
        if (i > 0) // the first round also loads fonts and icons
            build.add(elapsedMs(timer));

        state->presentRepositories({});
        settleAndPaint(*view);
        timer.restart();
        state->presentRepositories(*loaded);
        settleAndPaint(*view);
        if (i > 0)
            present.add(elapsedMs(timer));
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
    out << repoKeys.total.line(QStringLiteral("keystroke, repository search")) << '\n';
    out << repoKeys.handling.line(QStringLiteral("  of which before painting")) << '\n';
    out << projectKeys.total.line(QStringLiteral("keystroke, project search")) << '\n';
    out << projectKeys.handling.line(QStringLiteral("  of which before painting")) << '\n';

    Figures scroll;
    QScrollBar* bar = view.repoList()->verticalScrollBar();
    const int step = bar->singleStep() * 3; // one wheel notch
    for (int i = 0; i < rounds * 20 && bar->value() < bar->maximum(); ++i) {
        QElapsedTimer timer;
        timer.start();
        bar->setValue(bar->value() + step);
        settleAndPaint(view);
        scroll.add(elapsedMs(timer));
    }
    out << scroll.line(QStringLiteral("scroll one wheel step")) << '\n';
    return 0;
}

// The Jira screen with the sandbox's scale data set (500 issues in 10 spaces besides the seeded
// ones), offscreen:
//   keystroke  one character typed into (or erased from) the issue search, to a painted frame,
//              over the 50 issues one search gives (the connector's cap) and, as headroom, over
//              every space's assigned issues at once (254 in this set);
//   scroll     the list moved by one wheel step, to a painted frame;
//   correlate  50 cards in view matched against the 4 built-in presets' repositories: the
//              Bitbucket requests it takes and the time until every card is matched or missed,
//              beside the lookup of one card at a time (every card asking for every preset's
//              branches and commits), which is the reference. Both must find the same targets.
// A step ends when what it changed is painted, as the event loop paints it. Wall-clock and the
// main thread's CPU time are both given; on a busy machine the CPU time is the steadier.
//
//   bench_jira [rounds]
#include "ServiceSandbox.h"
#include "browsers/jira/GitCorrelationCache.h"
#include "browsers/jira/JiraState.h"
#include "browsers/jira/JiraView.h"
#include "connectors/NativeBitbucketService.h"
#include "connectors/NativeJiraService.h"
#include "platform/Async.h"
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
#include <QTextStream>

#include <algorithm>
#include <ctime>
#include <functional>
#include <memory>

namespace {

using AssignedIssues = Result<QList<NativeJiraService::AssignedIssue>>;
using GitTarget = NativeBitbucketService::GitTarget;

// Runs the event loop until `done` holds or the deadline passes; false on the deadline.
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(60))
{
    const QDeadlineTimer deadline(limit);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    }
    return true;
}

template <typename T> std::optional<T> await(QCoro::Task<T> task)
{
    auto out = std::make_shared<std::optional<T>>();
    auto run = [](QCoro::Task<T> inner, std::shared_ptr<std::optional<T>> result) -> QCoro::Task<> {
        *result = co_await std::move(inner);
    };
    detach(run(std::move(task), out));
    if (!waitFor([&] { return out->has_value(); }))
        return std::nullopt;
    return *out;
}

// Paints what the last step marked dirty, as the event loop would for the next frame.
void paintPending()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    QCoreApplication::processEvents();
}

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
        if (values.isEmpty())
            return 0;
        std::sort(values.begin(), values.end());
        return values.at(std::min<qsizetype>(values.size() - 1, qsizetype(quantile * double(values.size()))));
    }
    QString line(const QString& name) const
    {
        return QStringLiteral("%1  n=%2  wall median %3 ms  p90 %4 ms  max %5 ms | cpu median %6 ms  p90 %7 ms")
            .arg(name, -40)
            .arg(wall.size(), 3)
            .arg(at(wall, 0.5), 7, 'f', 2)
            .arg(at(wall, 0.9), 7, 'f', 2)
            .arg(at(wall, 1.0), 7, 'f', 2)
            .arg(at(cpu, 0.5), 7, 'f', 2)
            .arg(at(cpu, 0.9), 7, 'f', 2);
    }
};

struct KeystrokeFigures
{
    Figures frame;       // key press to the changed parts painted
    Figures wholeWindow; // key press to the whole window repainted (an upper bound)
};

void timeKeystroke(QWidget& window, const std::function<void()>& press, KeystrokeFigures& figures)
{
    Stopwatch watch;
    press();
    QCoreApplication::processEvents();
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

KeystrokeFigures timeSearch(const Result<QList<JiraSpace>>& spaces, const AssignedIssues& issues, int rounds)
{
    auto state = JiraState::create(SettingsStore::shared());
    JiraView view(state, JiraView::SendToWorkflow());
    view.resize(1280, 800);
    view.show();
    state->presentFullLoad(spaces, issues, state->currentRequest());
    QCoreApplication::processEvents();
    view.repaint();
    auto* search = view.findChild<SearchField*>(QStringLiteral("issueSearchField"));
    KeystrokeFigures figures;
    for (int i = 0; i < rounds; ++i)
        typeAndErase(view, search, QStringLiteral("issue 1"), figures);
    return figures;
}

struct Correlation
{
    Figures time;
    QList<qsizetype> requests;
    QHash<QString, std::optional<GitTarget>> found;
};

QString requestLine(const QString& name, const QList<qsizetype>& requests)
{
    QList<qsizetype> sorted = requests;
    std::sort(sorted.begin(), sorted.end());
    return QStringLiteral("%1  n=%2  Bitbucket requests per pass: median %3  max %4")
        .arg(name, -40)
        .arg(sorted.size(), 3)
        .arg(sorted.isEmpty() ? 0 : sorted.at(sorted.size() / 2))
        .arg(sorted.isEmpty() ? 0 : sorted.last());
}

qsizetype bitbucketRequests(const ServiceSandbox& sandbox)
{
    return sandbox.requestsMatching(QStringLiteral("^/bitbucket/")).size();
}

// The screen's way: one cache per screen, every card scanned as it comes into view.
bool correlateWithCache(ServiceSandbox& sandbox, const QStringList& keys, Correlation& out)
{
    sandbox.clearRequests();
    Stopwatch watch;
    auto cache = GitCorrelationCache::create(SettingsStore::shared());
    for (const QString& key : keys)
        cache->scan(key);
    const bool finished = waitFor([&] {
        return std::all_of(keys.begin(), keys.end(), [&](const QString& key) { return cache->isResolved(key); });
    });
    out.time.add(watch);
    out.requests.append(bitbucketRequests(sandbox));
    for (const QString& key : keys)
        out.found.insert(key, cache->target(key));
    return finished;
}

// One lookup per card, each asking every preset repository in turn, all running at once.
bool correlatePerCard(ServiceSandbox& sandbox, const QStringList& keys, Correlation& out)
{
    sandbox.clearRequests();
    Stopwatch watch;
    auto pending = std::make_shared<int>(int(keys.size()));
    auto results = std::make_shared<QHash<QString, std::optional<GitTarget>>>();
    auto lookUp = [](QString key, std::shared_ptr<int> left,
                     std::shared_ptr<QHash<QString, std::optional<GitTarget>>> found) -> QCoro::Task<> {
        found->insert(key, co_await NativeBitbucketService::shared().findMatchingGitTarget(key));
        --*left;
    };
    for (const QString& key : keys)
        detach(lookUp(key, pending, results));
    const bool finished = waitFor([&] { return *pending == 0; }, std::chrono::minutes(5));
    out.time.add(watch);
    out.requests.append(bitbucketRequests(sandbox));
    out.found = *results;
    return finished;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Nothing of this run reaches the user's own settings or preferences.
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + QStringLiteral("/.config")));
    QApplication app(argc, argv);
    Platform::setHomeDirectoryOverride(home.path());
    const int rounds = std::max(1, argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10);

    ServiceSandbox sandbox;
    sandbox.loadScaleDataset();
    if (!sandbox.start())
        return 1;
    sandbox.configureSettings(SettingsStore::shared());
    Theme::apply(app);
    QTextStream out(stdout);

    // What the screen gets: the spaces and the 50 issues of one search over every space; then
    // each space's own 50, gathered, for the headroom rows.
    NativeJiraService& jira = NativeJiraService::shared();
    const auto spaces = await(jira.getSpacesDetailed());
    const auto issues = await(jira.getAssignedIssueEntriesDetailed(QStringLiteral("ALL"), QStringLiteral("ALL")));
    if (!spaces || !spaces->ok() || !issues || !issues->ok() || issues->value.size() != 50) {
        out << "the scale data set could not be loaded\n";
        return 1;
    }
    AssignedIssues everySpace;
    for (const JiraSpace& space : spaces->value) {
        const auto ofSpace = await(jira.getAssignedIssueEntriesDetailed(space.key, QStringLiteral("ALL")));
        if (!ofSpace || !ofSpace->ok()) {
            out << "the issues of " << space.key << " could not be loaded\n";
            return 1;
        }
        everySpace.value += ofSpace->value;
    }
    out << "spaces: " << spaces->value.size() << ", issues of one search: " << issues->value.size()
        << ", issues of every space: " << everySpace.value.size() << '\n';

    const KeystrokeFigures search50 = timeSearch(*spaces, *issues, rounds);
    out << search50.frame.line(QStringLiteral("keystroke, issue search, 50 issues")) << '\n';
    out << search50.wholeWindow.line(QStringLiteral("  whole window repainted")) << '\n';
    const KeystrokeFigures searchAll = timeSearch(*spaces, everySpace, rounds);
    out << searchAll.frame.line(QStringLiteral("keystroke, issue search, ") + QString::number(everySpace.value.size()) +
                                QStringLiteral(" issues"))
        << '\n';
    out << searchAll.wholeWindow.line(QStringLiteral("  whole window repainted")) << '\n';

    {
        auto state = JiraState::create(SettingsStore::shared());
        JiraView view(state, JiraView::SendToWorkflow());
        view.resize(1280, 800);
        view.show();
        state->presentFullLoad(*spaces, everySpace, state->currentRequest());
        QCoreApplication::processEvents();
        view.repaint();
        Figures scroll;
        QScrollBar* bar = view.issueList()->verticalScrollBar();
        const int step = bar->singleStep() * 3; // one wheel notch
        for (int i = 0; i < rounds * 20 && bar->value() < bar->maximum(); ++i) {
            Stopwatch watch;
            bar->setValue(bar->value() + step);
            paintPending();
            scroll.add(watch);
        }
        out << scroll.line(QStringLiteral("scroll one wheel step, ") + QString::number(everySpace.value.size()) +
                           QStringLiteral(" issues"))
            << '\n';
    }

    // 50 cards in view: the issues of the search, against the 4 built-in presets.
    QStringList keys;
    for (const auto& entry : issues->value)
        keys.append(entry.issue.key);
    out << "presets: " << SettingsStore::shared().presets().size() << ", cards: " << keys.size() << '\n';
    Correlation cached;
    Correlation perCard;
    bool succeeded = true;
    const int correlationRounds = std::max(1, rounds / 2);
    for (int i = 0; i < correlationRounds; ++i) {
        succeeded = correlateWithCache(sandbox, keys, cached) && succeeded;
        succeeded = correlatePerCard(sandbox, keys, perCard) && succeeded;
    }
    qsizetype matched = 0;
    for (const QString& key : std::as_const(keys)) {
        if (cached.found.value(key).has_value())
            ++matched;
        if (cached.found.value(key) != perCard.found.value(key)) {
            out << "different targets for " << key << '\n';
            succeeded = false;
        }
    }
    out << cached.time.line(QStringLiteral("correlate 50 cards, one fetch per repo")) << '\n';
    out << requestLine(QStringLiteral("  requests"), cached.requests) << '\n';
    out << perCard.time.line(QStringLiteral("  reference: one lookup per card")) << '\n';
    out << requestLine(QStringLiteral("  reference requests"), perCard.requests) << '\n';
    out << "cards matched: " << matched << " of " << keys.size() << (succeeded ? "" : " (FAILED)") << '\n';
    return succeeded ? 0 : 1;
}

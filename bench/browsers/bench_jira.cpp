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
// Targets: a keystroke over the 50 issues painted in 16 ms, a wheel step in 16 ms, and at most two
// Bitbucket requests per preset repository for the whole pass.
//
//   bench_jira [--quick] [--json <file>] [rounds]
#include "BenchReport.h"
#include "SandboxSettings.h"
#include "ScreenSteps.h"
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

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

using namespace ScreenSteps;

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

KeystrokeFigures timeSearch(const Result<QList<JiraSpace>>& spaces, const AssignedIssues& issues, int rounds)
{
    auto state = JiraState::create(SettingsStore::shared());
    JiraView view(state, JiraView::SendToWorkflow());
    view.resize(1280, 800);
    view.show();
    state->presentFullLoad(spaces, issues, state->currentRequest());
    settleAndPaint(view);
    auto* search = view.findChild<SearchField*>(QStringLiteral("issueSearchField"));
    KeystrokeFigures figures;
    for (int i = 0; i < rounds; ++i)
        typeAndErase(view, search, QStringLiteral("issue 1"), figures);
    return figures;
}

struct Correlation
{
    StepFigures time;
    std::vector<double> requests;
    QHash<QString, std::optional<GitTarget>> found;
};

double bitbucketRequests(const ServiceSandbox& sandbox)
{
    return double(sandbox.requestsMatching(QStringLiteral("^/bitbucket/")).size());
}

// The screen's way: one cache per screen, every card scanned as it comes into view.
bool correlateWithCache(ServiceSandbox& sandbox, const QStringList& keys, Correlation& out)
{
    sandbox.clearRequests();
    ScreenStopwatch watch;
    auto cache = GitCorrelationCache::create(SettingsStore::shared());
    for (const QString& key : keys)
        cache->scan(key);
    const bool finished = waitFor([&] {
        return std::all_of(keys.begin(), keys.end(), [&](const QString& key) { return cache->isResolved(key); });
    });
    out.time.add(watch);
    out.requests.push_back(bitbucketRequests(sandbox));
    for (const QString& key : keys)
        out.found.insert(key, cache->target(key));
    return finished;
}

// One lookup per card, each asking every preset repository in turn, all running at once.
bool correlatePerCard(ServiceSandbox& sandbox, const QStringList& keys, Correlation& out)
{
    sandbox.clearRequests();
    ScreenStopwatch watch;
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
    out.requests.push_back(bitbucketRequests(sandbox));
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
    BenchReport report(argc, argv);
    if (!report.valid())
        return 2;
    const QStringList own = report.arguments();
    const int rounds = own.isEmpty() ? report.rounds(10, 2) : own.first().toInt();
    if (rounds < 1) {
        std::fprintf(stderr, "usage: bench_jira [--quick] [--json <file>] [rounds]\n");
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

    // What the screen gets: the spaces and the 50 issues of one search over every space; then
    // each space's own, gathered, for the headroom rows.
    NativeJiraService& jira = NativeJiraService::shared();
    const auto spaces = await(jira.getSpacesDetailed());
    const auto issues = await(jira.getAssignedIssueEntriesDetailed(QStringLiteral("ALL"), QStringLiteral("ALL")));
    if (!spaces || !spaces->ok() || !issues || !issues->ok() || issues->value.size() != 50) {
        std::fprintf(stderr, "the scale data set could not be loaded\n");
        return report.finish(false);
    }
    AssignedIssues everySpace;
    for (const JiraSpace& space : spaces->value) {
        const auto ofSpace = await(jira.getAssignedIssueEntriesDetailed(space.key, QStringLiteral("ALL")));
        if (!ofSpace || !ofSpace->ok()) {
            std::fprintf(stderr, "the issues of %s could not be loaded\n", qPrintable(space.key));
            return report.finish(false);
        }
        everySpace.value += ofSpace->value;
    }
    const QString all = QString::number(everySpace.value.size());

    const KeystrokeFigures search50 = timeSearch(*spaces, *issues, rounds);
    search50.frame.report(report, QStringLiteral("Jira keystroke, issue search, 50 issues"), 16);
    report.add(BenchRow{QStringLiteral("Jira keystroke, issue search, 50 issues: whole window repainted"),
                        QStringLiteral("ms"), search50.wholeWindow.wall});
    const KeystrokeFigures searchAll = timeSearch(*spaces, everySpace, rounds);
    searchAll.frame.report(report, QStringLiteral("Jira keystroke, issue search, ") + all + QStringLiteral(" issues"));

    {
        auto state = JiraState::create(SettingsStore::shared());
        JiraView view(state, JiraView::SendToWorkflow());
        view.resize(1280, 800);
        view.show();
        state->presentFullLoad(*spaces, everySpace, state->currentRequest());
        settleAndPaint(view);
        StepFigures scroll;
        QScrollBar* bar = view.issueList()->verticalScrollBar();
        const int step = bar->singleStep() * 3; // one wheel notch
        for (int i = 0; i < rounds * 20 && bar->value() < bar->maximum(); ++i) {
            ScreenStopwatch watch;
            bar->setValue(bar->value() + step);
            paintPending();
            scroll.add(watch);
        }
        scroll.report(report, QStringLiteral("Jira list, one wheel step, ") + all + QStringLiteral(" issues"), 16);
    }

    // 50 cards in view: the issues of the search, against the built-in presets.
    QStringList keys;
    for (const auto& entry : issues->value)
        keys.append(entry.issue.key);
    const qsizetype presets = SettingsStore::shared().presets().size();
    Correlation cached;
    Correlation perCard;
    bool succeeded = true;
    for (int i = 0; i < std::max(1, rounds / 2); ++i) {
        succeeded = correlateWithCache(sandbox, keys, cached) && succeeded;
        succeeded = correlatePerCard(sandbox, keys, perCard) && succeeded;
    }
    qsizetype matched = 0;
    for (const QString& key : std::as_const(keys)) {
        if (cached.found.value(key).has_value())
            ++matched;
        if (cached.found.value(key) != perCard.found.value(key)) {
            std::fprintf(stderr, "the two ways found different targets for %s\n", qPrintable(key));
            succeeded = false;
        }
    }
    const QString pass =
        QStringLiteral("Jira branch correlation, 50 cards × ") + QString::number(presets) + QStringLiteral(" presets");
    BenchRow time{pass, QStringLiteral("ms"), cached.time.wall};
    time.referenceName = QStringLiteral("one lookup per card");
    time.reference = perCard.time.wall;
    report.add(time);
    BenchRow requests{pass + QStringLiteral(": Bitbucket requests"), QStringLiteral("requests"), cached.requests};
    requests.referenceName = QStringLiteral("one lookup per card");
    requests.reference = perCard.requests;
    requests.target = BenchRow::Target::Figure;
    requests.targetMax = double(2 * presets);
    report.add(requests);
    report.note(QStringLiteral("%1 spaces; %2 issues from one search, %3 from every space; %4 of 50 cards matched a "
                               "branch or commit, the same in both ways; %5 rounds, offscreen, 1280 × 800")
                    .arg(spaces->value.size())
                    .arg(issues->value.size())
                    .arg(everySpace.value.size())
                    .arg(matched)
                    .arg(rounds));
    return report.finish(succeeded);
}

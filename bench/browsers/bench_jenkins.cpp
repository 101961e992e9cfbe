// The Jenkins screen, offscreen, against the sandbox on a thread of its own:
//   filter   one character typed into (or erased from) the name filter over a folder of 1,000
//            jobs (the scale data set's scale/fleet), to the changed parts painted; reference: the
//            same keystroke into a bare QLineEdit beside an empty list, painted the same way;
//   console  the live console opened on a build whose finished log is 200 MB: the time until its
//            text is shown, the longest event-loop block meanwhile and the process's peak memory
//            above what it held before; reference: a bare QNetworkAccessManager streaming the same
//            log and dropping it.
// Jenkins cannot read only the end of a finished log, so the console streams all of it and keeps
// its last few megabytes; the first text therefore comes when the whole log has streamed.
//
//   bench_jenkins [--quick] [--json <file>]
#include "BenchClock.h"
#include "BenchReport.h"
#include "ServiceSandbox.h"
#include "StallMeter.h"
#include "browsers/jenkins/JenkinsConsoleState.h"
#include "browsers/jenkins/JenkinsItemModel.h"
#include "browsers/jenkins/JenkinsState.h"
#include "browsers/jenkins/JenkinsView.h"
#include "connectors/NativeJenkinsService.h"
#include "platform/Platform.h"
#include "store/SettingsStore.h"
#include "ui/ConsoleView.h"
#include "ui/SearchField.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QCoroNetworkReply>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QVBoxLayout>

#include <functional>
#include <memory>
#include <optional>

namespace {

constexpr qint64 LogBytes = 200LL * 1024 * 1024;
const QString Fleet = QStringLiteral("scale/fleet");
const QString LoggedJob = QStringLiteral("tavro/tavrobank-api-hr-app");

// The sandbox with the scale data set and 200 MB logs, on its own thread: serving the log does
// not hold up the loop being measured.
class SandboxThread : public QThread
{
public:
    std::optional<ServiceEndpoints> endpoints()
    {
        m_ready.acquire();
        return m_endpoints;
    }

protected:
    void run() override
    {
        ServiceSandbox sandbox;
        sandbox.loadScaleDataset();
        sandbox.setBuildConsoleSize(LogBytes);
        if (sandbox.start())
            m_endpoints = sandbox.endpoints();
        m_ready.release();
        if (m_endpoints)
            exec();
    }

private:
    QSemaphore m_ready;
    std::optional<ServiceEndpoints> m_endpoints;
};

void spinUntil(const std::function<bool()>& done, int timeoutMs = 120000)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
}

// Paints what the last step marked dirty, as the event loop would for the next frame.
void paintPending()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    QCoreApplication::processEvents();
}

// Times of keystrokes: to the changed parts painted, and on to the whole window repainted.
struct Keystrokes
{
    std::vector<double> frame;
    std::vector<double> wholeWindow;
};

void timeKeystroke(QWidget& window, const std::function<void()>& press, Keystrokes& times)
{
    QElapsedTimer timer;
    timer.start();
    press();
    QCoreApplication::processEvents();
    paintPending();
    times.frame.push_back(BenchClock::msSince(timer));
    window.repaint();
    times.wholeWindow.push_back(BenchClock::msSince(timer));
}

// Types `text` and erases it again, one timed keystroke at a time.
void typeAndErase(QWidget& window, QLineEdit* field, const QString& text, Keystrokes& times)
{
    for (const QChar c : text)
        timeKeystroke(
            window, [&] { QTest::keyClick(field, c.toLatin1()); }, times);
    for (qsizetype i = 0; i < text.size(); ++i)
        timeKeystroke(
            window, [&] { QTest::keyClick(field, Qt::Key_Backspace); }, times);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

QCoro::Task<> listFleet(std::shared_ptr<Result<QList<JenkinsItem>>> out, std::shared_ptr<bool> done)
{
    *out = co_await NativeJenkinsService::shared().getItemsAtPathDetailed(Fleet);
    *done = true;
}

// The log through a bare QNetworkAccessManager, read as it arrives and dropped.
QCoro::Task<> streamAndDrop(QNetworkAccessManager* manager, QNetworkRequest request, std::shared_ptr<qint64> received)
{
    QNetworkReply* reply = manager->get(request);
    reply->setReadBufferSize(1024 * 1024); // as the connector streams it
    qint64 bytes = 0;
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, &bytes] { bytes += reply->readAll().size(); });
    co_await reply;
    bytes += reply->readAll().size();
    *received = reply->error() == QNetworkReply::NoError ? bytes : -1;
    reply->deleteLater();
}

struct Watched
{
    double untilDoneMs = -1;
    double blockMs = 0;
};

Watched watch(StallMeter& stall, const std::function<void()>& begin, const std::function<bool()>& done)
{
    Watched watched;
    stall.start();
    QElapsedTimer timer;
    timer.start();
    begin();
    spinUntil(done);
    if (done())
        watched.untilDoneMs = BenchClock::msSince(timer);
    paintPending(); // the paint of what was shown falls in the watch too
    watched.blockMs = stall.stop();
    return watched;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home; // nothing of this run reaches the user's own settings
    qputenv("HOME", QFile::encodeName(home.path()));
    QApplication app(argc, argv);
    BenchReport report(argc, argv);
    if (!report.valid())
        return 2;
    Platform::setHomeDirectoryOverride(home.path());
    Theme::apply(app);

    SandboxThread sandbox;
    sandbox.start();
    const std::optional<ServiceEndpoints> endpoints = sandbox.endpoints();
    if (!endpoints)
        return report.finish(false);
    endpoints->applyTo(SettingsStore::shared());
    const auto stopSandbox = qScopeGuard([&sandbox] {
        sandbox.quit();
        sandbox.wait();
    });

    // ---- the name filter over 1,000 jobs ----
    auto fleet = std::make_shared<Result<QList<JenkinsItem>>>();
    auto listed = std::make_shared<bool>(false);
    listFleet(fleet, listed);
    spinUntil([&] { return *listed; });
    if (!fleet->ok() || fleet->value.size() != 1000) {
        std::fprintf(stderr, "scale/fleet listed %lld jobs\n", static_cast<long long>(fleet->value.size()));
        return report.finish(false);
    }
    auto state = JenkinsState::create();
    JenkinsView view(state, {}, {});
    view.resize(1280, 800);
    view.show();
    state->presentItems(QString(), *fleet);
    QCoreApplication::processEvents();
    view.repaint();
    auto* search = view.findChild<SearchField*>(QStringLiteral("jobSearchField"));

    // The reference: a bare line edit above an empty list, the same size.
    QWidget bare;
    auto* bareColumn = new QVBoxLayout(&bare);
    auto* bareField = new QLineEdit(&bare);
    bareColumn->addWidget(bareField);
    bareColumn->addStretch(1);
    bare.resize(1280, 800);
    bare.show();

    const int filterRounds = report.rounds(15, 3);
    BenchRow filter{QStringLiteral("Jenkins filter, 1,000 jobs: keystroke to painted frame"), QStringLiteral("ms")};
    filter.referenceName = QStringLiteral("the keystroke into a bare QLineEdit, painted");
    filter.target = BenchRow::Target::Figure;
    filter.targetMax = 16;
    BenchRow whole{QStringLiteral("Jenkins filter, 1,000 jobs: keystroke to the whole window repainted"),
                   QStringLiteral("ms")};
    whole.referenceName = filter.referenceName;
    const QStringList queries{QStringLiteral("api"), QStringLiteral("ledger-worker-00"), QStringLiteral("zz")};
    for (int i = 0; i <= filterRounds; ++i) {
        Keystrokes figure;
        Keystrokes reference;
        for (const QString& query : queries) {
            search->setFocus();
            typeAndErase(view, search, query, figure);
            bareField->setFocus();
            typeAndErase(bare, bareField, query, reference);
        }
        if (i == 0)
            continue; // the first round also loads fonts and icons
        // One sample per round: its keystrokes' median, beside the reference's.
        filter.figure.push_back(median(figure.frame));
        filter.reference.push_back(median(reference.frame));
        whole.figure.push_back(median(figure.wholeWindow));
        whole.reference.push_back(median(reference.wholeWindow));
    }
    // The keystrokes reached the filter: "ledger-worker-00" leaves the ten jobs it names.
    QTest::keyClicks(search, QStringLiteral("ledger-worker-00"));
    QCoreApplication::processEvents();
    const int narrowed = view.itemModel()->rowCount();
    search->clear();
    QCoreApplication::processEvents();
    if (narrowed != 10 || view.itemModel()->rowCount() != 1000) {
        std::fprintf(stderr, "the filter listed %d jobs for ledger-worker-00\n", narrowed);
        return report.finish(false);
    }
    report.note(QStringLiteral("filter: %1 rounds of %2 keystrokes each (\"api\", \"ledger-worker-00\", \"zz\" typed "
                               "and erased); each sample is a round's median")
                    .arg(filterRounds)
                    .arg(2 * (3 + 16 + 2)));
    report.add(filter);
    report.add(whole);
    bare.hide();

    // ---- the console on a 200 MB log ----
    const int consoleRounds = report.rounds(5, 1);
    JenkinsItem job;
    job.name = LoggedJob.section(QLatin1Char('/'), -1);
    job.path = LoggedJob;
    const auto console = state->console();
    // The same read the console starts with: the log from its first byte.
    const QString logUrl =
        NativeJenkinsService::shared()
            .consoleTextUrl(job.path, 42)
            .replace(QStringLiteral("/consoleText"), QStringLiteral("/logText/progressiveText?start=0"));
    QNetworkRequest logRequest{QUrl(logUrl)};
    logRequest.setRawHeader(
        "Authorization",
        "Basic " + (endpoints->jenkinsUser + QLatin1Char(':') + endpoints->jenkinsApiToken).toUtf8().toBase64());
    QNetworkAccessManager manager;
    StallMeter stall;

    BenchRow shown{QStringLiteral("Jenkins console, 200 MB finished log: until its text is shown"),
                   QStringLiteral("ms")};
    shown.referenceName = QStringLiteral("bare QNetworkAccessManager streaming the log and dropping it");
    shown.target = BenchRow::Target::Ratio;
    shown.targetMax = 1.5;
    BenchRow block{QStringLiteral("Jenkins console, 200 MB finished log: longest event-loop block"),
                   QStringLiteral("ms")};
    block.referenceName = shown.referenceName;
    block.target = BenchRow::Target::Ratio;
    block.targetMax = 1.5;
    BenchRow memory{QStringLiteral("Jenkins console, 200 MB finished log: peak memory above the start"),
                    QStringLiteral("MB")};
    memory.target = BenchRow::Target::Figure;
    memory.targetMax = 64;
    const double before = BenchClock::currentRssMb();
    bool succeeded = true;
    for (int i = 0; i <= consoleRounds && succeeded; ++i) {
        const Watched opened = watch(
            stall, [&] { state->openConsole(job); },
            [&] {
                return console->phase() == JenkinsConsoleState::Phase::Finished ||
                       console->phase() == JenkinsConsoleState::Phase::Failed;
            });
        const bool read = console->phase() == JenkinsConsoleState::Phase::Finished && console->isCut() &&
                          console->logBytes() >= LogBytes && console->lines()->rowCount() > 0;
        // The first read's peak, before the reference ever ran.
        if (i == 0 && read)
            memory.figure.push_back(BenchClock::peakRssMb() - before);
        console->close();
        auto received = std::make_shared<qint64>(0);
        const Watched streamed = watch(
            stall, [&] { streamAndDrop(&manager, logRequest, received); }, [&] { return *received != 0; });
        succeeded = read && opened.untilDoneMs >= 0 && streamed.untilDoneMs >= 0 && *received >= LogBytes;
        if (!succeeded)
            std::fprintf(stderr, "the console or the download did not read the whole log\n");
        if (i == 0 || !succeeded)
            continue; // the first round warms the connection and the sandbox's pages
        shown.figure.push_back(opened.untilDoneMs);
        shown.reference.push_back(streamed.untilDoneMs);
        block.figure.push_back(opened.blockMs);
        block.reference.push_back(streamed.blockMs);
    }
    report.note(QStringLiteral("console: %1 rounds over a generated log of %2 bytes (100-byte lines), %3 MB kept; "
                               "peak memory is the process's peak RSS after the console's first read (before "
                               "any reference ran), above the RSS before it")
                    .arg(consoleRounds)
                    .arg(LogBytes)
                    .arg(JenkinsConsoleState::KeptCharacters / (1024 * 1024)));
    report.add(shown);
    report.add(block);
    report.add(memory);
    return report.finish(succeeded);
}

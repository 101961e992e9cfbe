// The Jenkins screen against the sandbox on a thread of its own:
//   filter   one character typed into (or erased from) the name filter over a folder of 1,000
//            jobs (the scale data set's scale/fleet), to the changed parts painted; reference: the
//            same keystroke into a bare QLineEdit beside an empty list, painted the same way;
//   console  the live console (its dialog shown) opened on a finished build whose log is 200 MB of
//            lines, then on one whose log is a single 30 MB line: the time until its text is
//            shown, the longest event-loop block meanwhile and the process's peak memory above
//            what it held before; reference: a bare QNetworkAccessManager making the console's
//            first request (the log's end) and dropping the same bytes. Measured as Jenkins 2.534
//            and later answer (only the end of the log is sent) and as an older Jenkins answers
//            (the whole log streams in and only its end is kept).
// The platform is offscreen unless QT_QPA_PLATFORM names one, or DISPLAY is set (X11, e.g. under
// xvfb-run); scripts/bench.sh runs it offscreen.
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
#include "demo/DemoSettings.h"
#include "platform/Platform.h"
#include "store/SettingsStore.h"
#include "ui/ConsoleView.h"
#include "ui/SearchField.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QCoroNetworkReply>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QGuiApplication>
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
constexpr qint64 LineBytes = 30LL * 1024 * 1024;
const QString Fleet = QStringLiteral("scale/fleet");
const QString LoggedJob = QStringLiteral("tavro/tavrobank-api-hr-app");

// The sandbox with the scale data set, on its own thread: serving a log does not hold up the loop
// being measured. configure() changes it between measurements, on its own thread.
class SandboxThread : public QThread
{
public:
    std::optional<ServiceEndpoints> endpoints()
    {
        m_ready.acquire();
        return m_endpoints;
    }

    void configure(const std::function<void(ServiceSandbox&)>& change)
    {
        QMetaObject::invokeMethod(
            m_context, [this, &change] { change(*m_sandbox); }, Qt::BlockingQueuedConnection);
    }

protected:
    void run() override
    {
        ServiceSandbox sandbox;
        QObject context;
        m_sandbox = &sandbox;
        m_context = &context;
        sandbox.loadScaleDataset();
        if (sandbox.start())
            m_endpoints = sandbox.endpoints();
        m_ready.release();
        if (m_endpoints)
            exec();
    }

private:
    QSemaphore m_ready;
    std::optional<ServiceEndpoints> m_endpoints;
    ServiceSandbox* m_sandbox = nullptr;
    QObject* m_context = nullptr;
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

// The console's first request through a bare QNetworkAccessManager, read as it arrives and
// dropped.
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

// One log, as one Jenkins answers: the console opened on it and the bare download of the same
// bytes, in turns; the first round warms the connection and is not counted.
struct ConsoleRun
{
    QString log;        // "200 MB finished log", ...
    qint64 logBytes;    // its size
    bool singleLine;    // one line (else 100-byte lines)
    bool tailSupported; // answered as Jenkins 2.534 and later
};

bool measureConsole(BenchReport& report, StallMeter& stall, JenkinsState& state, SandboxThread& sandbox,
                    const ServiceEndpoints& endpoints, const ConsoleRun& run, bool measureMemory)
{
    // A minified document dumped on one line, with two-byte characters in it.
    const QByteArray line =
        run.singleLine ? QByteArray("{\"key\":\"vé\"},").repeated(run.logBytes / 14) + '\n' : QByteArray();
    const qint64 logBytes = run.singleLine ? line.size() : run.logBytes;
    sandbox.configure([&run, &line](ServiceSandbox& served) {
        served.setConsoleTailSupported(run.tailSupported);
        served.setBuildConsole(line); // a null array: the generated log
        served.setBuildConsoleSize(run.singleLine ? 0 : run.logBytes);
    });
    JenkinsItem job;
    job.name = LoggedJob.section(QLatin1Char('/'), -1);
    job.path = LoggedJob;
    const auto console = state.console();
    // The console's first request: the log's last KeptCharacters bytes, streamed where Jenkins can.
    const QString logUrl =
        NativeJenkinsService::shared()
            .consoleTextUrl(job.path, 42)
            .replace(QStringLiteral("/consoleText"), QStringLiteral("/logText/progressiveText?start=-") +
                                                         QString::number(JenkinsConsoleState::KeptCharacters));
    QNetworkRequest logRequest{QUrl(logUrl)};
    logRequest.setRawHeader(
        "Authorization",
        "Basic " + (endpoints.jenkinsUser + QLatin1Char(':') + endpoints.jenkinsApiToken).toUtf8().toBase64());
    logRequest.setRawHeader("Accept", "multipart/form-data, text/plain");
    QNetworkAccessManager manager;

    const QString answered = run.tailSupported ? QString() : QStringLiteral(", older Jenkins");
    const QString name = QStringLiteral("Jenkins console, ") + run.log + answered;
    const QString reference = QStringLiteral("bare QNetworkAccessManager downloading the same bytes");
    BenchRow shown{name + QStringLiteral(": until its text is shown"), QStringLiteral("ms")};
    shown.referenceName = reference;
    BenchRow block{name + QStringLiteral(": longest event-loop block"), QStringLiteral("ms")};
    block.referenceName = reference;
    block.target = BenchRow::Target::Figure;
    block.targetMax = 100;
    BenchRow memory{name + QStringLiteral(": peak memory above the start"), QStringLiteral("MB")};
    memory.target = BenchRow::Target::Figure;
    memory.targetMax = 64;

    const int rounds = report.rounds(5, 1);
    const double before = BenchClock::currentRssMb();
    qint64 downloaded = 0;
    bool succeeded = true;
    for (int i = 0; i <= rounds && succeeded; ++i) {
        const Watched opened = watch(
            stall, [&] { state.openConsole(job); },
            [&] {
                return console->phase() == JenkinsConsoleState::Phase::Finished ||
                       console->phase() == JenkinsConsoleState::Phase::Failed;
            });
        const bool read = console->phase() == JenkinsConsoleState::Phase::Finished && console->isCut() &&
                          console->logBytes() >= logBytes && console->lines()->rowCount() > 0 &&
                          console->lines()->characterCount() <= JenkinsConsoleState::KeptCharacters;
        // The first read's peak, before the reference ever ran.
        if (i == 0 && read)
            memory.figure.push_back(BenchClock::peakRssMb() - before);
        console->close();
        auto received = std::make_shared<qint64>(0);
        const Watched streamed = watch(
            stall, [&] { streamAndDrop(&manager, logRequest, received); }, [&] { return *received != 0; });
        downloaded = *received;
        succeeded = read && opened.untilDoneMs >= 0 && streamed.untilDoneMs >= 0 && *received > 0 &&
                    (run.tailSupported || *received >= logBytes);
        if (!succeeded)
            std::fprintf(stderr, "%s: the console or the download did not read the log\n", qPrintable(name));
        if (i == 0 || !succeeded)
            continue;
        shown.figure.push_back(opened.untilDoneMs);
        shown.reference.push_back(streamed.untilDoneMs);
        block.figure.push_back(opened.blockMs);
        block.reference.push_back(streamed.blockMs);
    }
    report.note(QStringLiteral("console, %1%2: %3 rounds over a generated log of %4 bytes (%5), %6 bytes "
                               "downloaded per open, %7 MB kept; peak memory is the process's peak RSS after the "
                               "console's first read, above the RSS before it")
                    .arg(run.log, answered)
                    .arg(rounds)
                    .arg(logBytes)
                    .arg(run.singleLine ? QStringLiteral("one line") : QStringLiteral("100-byte lines"))
                    .arg(downloaded)
                    .arg(JenkinsConsoleState::KeptCharacters / (1024 * 1024)));
    report.add(shown);
    report.add(block);
    if (measureMemory)
        report.add(memory);
    return succeeded;
}

} // namespace

int main(int argc, char** argv)
{
    // Offscreen unless a display is there to be measured on.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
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
    DemoSettings::applyEndpoints(*endpoints, SettingsStore::shared());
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

    // ---- the console on a 200 MB log and on a 30 MB line ----
    report.note(QStringLiteral("platform: %1").arg(QGuiApplication::platformName()));
    StallMeter stall;
    bool succeeded = true;
    const ConsoleRun runs[] = {
        {QStringLiteral("200 MB finished log"), LogBytes, false, true},
        {QStringLiteral("30 MB single-line log"), LineBytes, true, true},
        {QStringLiteral("200 MB finished log"), LogBytes, false, false},
        {QStringLiteral("30 MB single-line log"), LineBytes, true, false},
    };
    for (const ConsoleRun& run : runs) {
        // Peak memory only means something for the first log the process reads.
        succeeded = measureConsole(report, stall, *state, sandbox, *endpoints, run, &run == &runs[0]) && succeeded;
    }
    return report.finish(succeeded);
}

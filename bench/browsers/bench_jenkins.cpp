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
#include "ServiceSandbox.h"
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
#include <QFile>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

#include <functional>
#include <memory>
#include <optional>

namespace {

// ---- what the suite's support library gives, kept here: clocks, the stall meter, rows ----

namespace BenchClock {
double msSince(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}
double rssMb(const char* key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}
double peakRssMb()
{
    return rssMb("VmHWM:");
}
double currentRssMb()
{
    return rssMb("VmRSS:");
}
} // namespace BenchClock

// The longest gap between the ticks of a 1 ms timer while it watches.
class StallMeter
{
public:
    StallMeter()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            m_longest = std::max(m_longest, BenchClock::msSince(m_sinceTick));
            m_sinceTick.restart();
        });
    }
    void start()
    {
        m_longest = 0;
        m_sinceTick.start();
        m_timer.start();
    }
    double stop()
    {
        m_timer.stop();
        return std::max(m_longest, BenchClock::msSince(m_sinceTick));
    }

private:
    QTimer m_timer;
    QElapsedTimer m_sinceTick;
    double m_longest = 0;
};

struct BenchRow
{
    enum class Target { None, Ratio, Figure };
    BenchRow(QString rowName, QString rowUnit)
        : name(std::move(rowName))
        , unit(std::move(rowUnit))
    {}
    QString name;
    QString unit;
    std::vector<double> figure;
    QString referenceName;
    std::vector<double> reference;
    Target target = Target::None;
    double targetMax = 0;
};

class BenchReport
{
public:
    BenchReport(int argc, char** argv)
    {
        for (int i = 1; i < argc; ++i)
            m_quick = m_quick || qstrcmp(argv[i], "--quick") == 0;
    }
    bool valid() const { return true; }
    int rounds(int full, int quick) const { return m_quick ? quick : full; }
    static QString stats(std::vector<double> v)
    {
        if (v.empty())
            return QStringLiteral("-");
        std::sort(v.begin(), v.end());
        auto at = [&](double q) {
            return v.at(std::min<size_t>(v.size() - 1, size_t(q * double(v.size()))));
        };
        return QStringLiteral("%1 (%2–%3)").arg(at(0.5), 0, 'f', 2).arg(at(0.1), 0, 'f', 2).arg(at(0.9), 0, 'f', 2);
    }
    void add(const BenchRow& row)
    {
        QTextStream out(stdout);
        out << row.name << ": " << stats(row.figure) << ' ' << row.unit;
        if (!row.reference.empty()) {
            std::vector<double> ratio;
            for (size_t i = 0; i < std::min(row.figure.size(), row.reference.size()); ++i)
                ratio.push_back(row.figure[i] / row.reference[i]);
            out << " | reference " << stats(row.reference) << ' ' << row.unit << " (" << row.referenceName
                << ") | ratio " << stats(ratio);
        }
        out << '\n';
    }
    void note(const QString& text) { QTextStream(stdout) << text << '\n'; }
    int finish(bool succeeded = true) { return succeeded ? 0 : 1; }

private:
    bool m_quick = false;
};

constexpr qint64 LogBytes = 200LL * 1024 * 1024;
const QString Fleet = QStringLiteral("scale/fleet");
const QString LoggedJob = QStringLiteral("tavro/tavrobank-api-hr-app");

// The sandbox with the scale data set and 200 MB logs, on its own thread: serving the log does
// not hold up the loop being measured.
class SandboxThread : public QThread
{
public:
    // The sandbox once it listens (its settings are applied from the main thread); nothing when
    // it could not start.
    ServiceSandbox* sandbox()
    {
        m_ready.acquire();
        return m_started ? m_sandbox : nullptr;
    }

protected:
    void run() override
    {
        ServiceSandbox sandbox;
        sandbox.loadScaleDataset();
        sandbox.setBuildConsoleSize(LogBytes);
        m_sandbox = &sandbox;
        m_started = sandbox.start();
        m_ready.release();
        if (m_started)
            exec();
    }

private:
    QSemaphore m_ready;
    ServiceSandbox* m_sandbox = nullptr;
    bool m_started = false;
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
    ServiceSandbox* served = sandbox.sandbox();
    if (!served)
        return report.finish(false);
    served->configureSettings(SettingsStore::shared());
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
        "Basic " +
            (ServiceSandbox::jenkinsUser() + QLatin1Char(':') + ServiceSandbox::jenkinsApiToken()).toUtf8().toBase64());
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

#include "browsers/jenkins/JenkinsConsoleState.h"

#include "browsers/ServiceFailureText.h"
#include "browsers/jenkins/CancellableWait.h"
#include "connectors/ConsoleLineReader.h"
#include "connectors/NativeJenkinsService.h"
#include "platform/Async.h"
#include "platform/Waits.h"
#include "ui/ConsoleView.h"

#include <QDeadlineTimer>

const QString JenkinsConsoleState::LoadingText = QStringLiteral("Loading console output from Jenkins...");
const QString JenkinsConsoleState::NoOutputText =
    QStringLiteral("No logs available or build has not produced output yet.");

namespace {

constexpr qint64 ProgressStep = 1024 * 1024; // progress is told once per megabyte streamed

} // namespace

std::shared_ptr<JenkinsConsoleState> JenkinsConsoleState::create()
{
    return std::shared_ptr<JenkinsConsoleState>(new JenkinsConsoleState());
}

JenkinsConsoleState::JenkinsConsoleState()
    : m_lines(std::make_unique<ConsoleModel>())
{}

JenkinsConsoleState::~JenkinsConsoleState() = default;

QString JenkinsConsoleState::placeholderText() const
{
    switch (m_phase) {
    case Phase::Closed:
    case Phase::Loading:
    case Phase::Reading: return LoadingText;
    case Phase::Failed: return m_failureText;
    case Phase::Following:
    case Phase::Finished:
    case Phase::NoBuilds: return NoOutputText;
    }
    return {};
}

QString JenkinsConsoleState::fullLogUrl() const
{
    if (!m_job || !m_buildNumber)
        return {};
    return NativeJenkinsService::shared().consoleTextUrl(m_job->path, *m_buildNumber);
}

void JenkinsConsoleState::openConsole(const JenkinsItem& job)
{
    m_job = job;
    start();
}

void JenkinsConsoleState::refresh()
{
    if (m_job)
        start();
}

void JenkinsConsoleState::close()
{
    ++m_reading;
    if (m_wait)
        m_wait->cancel();
    m_wait.reset();
    m_job.reset();
    m_phase = Phase::Closed;
    m_lines->setLines({});
    emit changed();
}

void JenkinsConsoleState::start()
{
    const quint64 reading = ++m_reading;
    // The reading before this one wakes from its wait and ends.
    if (m_wait)
        m_wait->cancel();
    m_wait = std::make_shared<CancellableWait>();
    m_lines->setLines({});
    m_phase = Phase::Loading;
    m_failureText.clear();
    m_buildNumber.reset();
    m_logBytes = 0;
    m_streamedBytes = 0;
    m_cut = false;
    emit changed();
    detach(follow(*m_job, reading, m_wait));
}

void JenkinsConsoleState::setProgress(quint64 reading, qint64 bytes)
{
    if (reading != m_reading)
        return;
    const bool step = bytes / ProgressStep != m_streamedBytes / ProgressStep;
    m_streamedBytes = bytes;
    if (step)
        emit changed();
}

void JenkinsConsoleState::append(ConsoleLineReader& reader, const QByteArray& bytes, bool afterGap, bool complete)
{
    ConsoleLineReader::Lines read = reader.read(bytes, afterGap);
    if (complete) {
        const ConsoleLineReader::Lines last = reader.finish();
        if (read.lines.isEmpty())
            read.firstIsCut = last.firstIsCut;
        read.lines += last.lines;
    }
    if (afterGap)
        m_cut = true;
    if (read.firstIsCut && !read.lines.isEmpty())
        read.lines.first().prepend(QChar(0x2026));
    m_lines->appendLines(read.lines);
    // Old lines go in batches, so trimming costs little however long the build writes.
    if (m_lines->characterCount() > KeptCharacters && m_lines->keepAtMost(KeptCharacters / 8 * 7) > 0)
        m_cut = true;
}

QCoro::Task<> JenkinsConsoleState::follow(JenkinsItem job, quint64 reading, std::shared_ptr<CancellableWait> wait)
{
    auto self = shared_from_this();
    NativeJenkinsService& jenkins = NativeJenkinsService::shared();
    const auto details = co_await jenkins.getJobDetailsDetailed(job.path);
    if (reading != m_reading)
        co_return;
    if (!details.ok()) {
        m_failureText = QStringLiteral("Could not find the job's builds: ") +
                        ServiceFailureText::describe(details.error, ServiceFailureText::jenkins());
        m_phase = Phase::Failed;
        emit changed();
        co_return;
    }
    // No build, no log: nothing is asked for.
    if (!details.value || details.value->recentBuilds.isEmpty()) {
        m_phase = Phase::NoBuilds;
        emit changed();
        co_return;
    }
    const qint64 buildNumber = details.value->recentBuilds.first();
    m_buildNumber = buildNumber;
    m_phase = Phase::Reading;
    emit changed();

    ConsoleLineReader reader;
    qint64 start = 0;
    const QDeadlineTimer deadline(Waits::scaled(FollowLimit));
    const std::weak_ptr<JenkinsConsoleState> weak = self;
    for (;;) {
        auto progress = [weak, reading](qint64 bytes) {
            if (auto state = weak.lock())
                state->setProgress(reading, bytes);
        };
        const auto chunk =
            co_await jenkins.getProgressiveConsole(job.path, buildNumber, start, KeptCharacters, std::move(progress));
        if (reading != m_reading)
            co_return;
        m_streamedBytes = 0;
        if (!chunk.ok()) {
            m_failureText = QStringLiteral("Could not read the log of build #") + QString::number(buildNumber) +
                            QStringLiteral(": ") +
                            ServiceFailureText::describe(chunk.error, ServiceFailureText::jenkins());
            m_phase = Phase::Failed;
            emit changed();
            co_return;
        }
        const bool complete = !chunk.value.moreData;
        append(reader, chunk.value.bytes, chunk.value.cut(), complete);
        m_logBytes = chunk.value.nextStart;
        if (complete) {
            m_phase = Phase::Finished;
            emit changed();
            co_return;
        }
        // Read on from where Jenkins says this answer ended: nothing is read twice or skipped.
        start = chunk.value.nextStart;
        m_phase = Phase::Following;
        emit changed();
        if (deadline.hasExpired()) {
            m_failureText = QStringLiteral("Stopped following the build after two hours; Refresh reads its log again.");
            m_phase = Phase::Failed;
            emit changed();
            co_return;
        }
        // Soon again while the build writes; at the usual pace while it is quiet.
        const std::chrono::milliseconds pause =
            Waits::scaled(chunk.value.receivedBytes > 0 ? FollowInterval / 4 : FollowInterval);
        if (!co_await wait->sleep(pause) || reading != m_reading)
            co_return;
    }
}

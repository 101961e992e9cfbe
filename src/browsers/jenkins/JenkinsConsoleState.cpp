#include "browsers/jenkins/JenkinsConsoleState.h"

#include "browsers/ServiceFailureText.h"
#include "browsers/jenkins/CancellableWait.h"
#include "connectors/ConsoleLineReader.h"
#include "connectors/NativeJenkinsService.h"
#include "platform/Async.h"
#include "platform/Waits.h"
#include "ui/ConsoleModel.h"

#include <QCoroFuture>
#include <QDeadlineTimer>
#include <QtConcurrent/QtConcurrentRun>

const QString JenkinsConsoleState::LoadingText = QStringLiteral("Loading console output from Jenkins...");
const QString JenkinsConsoleState::NoOutputText =
    QStringLiteral("No logs available or build has not produced output yet.");

struct JenkinsConsoleState::Piece
{
    ConsoleLineReader reader; // the reader after these bytes
    QList<ConsoleModel::Line> lines;
    qsizetype characters = 0; // of `lines`, as ConsoleModel counts them
    bool dropped = false;     // lines of these bytes were left out to stay within the kept text
};

namespace {

constexpr qint64 ProgressStep = 1024 * 1024; // progress is told once per megabyte streamed

// What the console says when a read failed, and what helps. The job's details came from the same
// server just before, so its address needs checking only when the connection itself failed; a
// 404 then means that what was asked for is gone.
QString readFailureText(const QString& what, const ServiceError& error, const QString& gone)
{
    QString text;
    switch (error.kind) {
    case ServiceError::Kind::HttpStatus:
        text = error.status == 404 ? error.text + QStringLiteral(" — ") + gone
                                   : ServiceFailureText::describe(error, ServiceFailureText::jenkins());
        break;
    case ServiceError::Kind::Timeout:
    case ServiceError::Kind::Transport:
        text =
            error.text + QStringLiteral(" — check the Jenkins server address in Settings and the network connection");
        break;
    case ServiceError::Kind::Malformed:
    case ServiceError::Kind::InvalidUrl:
    case ServiceError::Kind::Redirect: text = error.text; break;
    case ServiceError::Kind::None:
    case ServiceError::Kind::NoCredentials:
        text = ServiceFailureText::describe(error, ServiceFailureText::jenkins());
        break;
    }
    return what + text;
}

// One answer's bytes into the lines the model shows, on a worker thread: values in, values out.
// At most `kept` characters of lines come back, the newest.
JenkinsConsoleState::Piece readPiece(ConsoleLineReader reader, const QByteArray& bytes, bool afterGap, bool complete,
                                     const ConsoleModel::Classifier& classifier, qsizetype kept)
{
    ConsoleLineReader::Lines read = reader.read(bytes, afterGap);
    if (complete) {
        const ConsoleLineReader::Lines last = reader.finish();
        if (read.lines.isEmpty())
            read.firstIsCut = last.firstIsCut;
        read.lines += last.lines;
    }
    if (read.firstIsCut && !read.lines.isEmpty())
        read.lines.first().prepend(QChar(0x2026));
    JenkinsConsoleState::Piece piece;
    piece.reader = std::move(reader);
    piece.lines = ConsoleModel::prepare(read.lines, classifier);
    for (const ConsoleModel::Line& line : std::as_const(piece.lines))
        piece.characters += line.text.size() + 1;
    qsizetype first = 0;
    while (piece.characters > kept && first < piece.lines.size())
        piece.characters -= piece.lines.at(first++).text.size() + 1;
    if (first > 0) {
        piece.lines.remove(0, first);
        piece.dropped = true;
    }
    return piece;
}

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
    case Phase::Failed: return {}; // the failure has its own line above the log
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

void JenkinsConsoleState::show(Piece piece)
{
    if (piece.dropped)
        m_cut = true;
    // Room is made before the lines arrive, so the model never holds more than KeptCharacters;
    // old lines go in batches, so trimming costs little however long the build writes.
    if (m_lines->characterCount() + piece.characters > KeptCharacters &&
        m_lines->keepAtMost(qMax<qsizetype>(0, KeptCharacters / 8 * 7 - piece.characters)) > 0)
        m_cut = true;
    m_lines->appendPrepared(std::move(piece.lines));
}

void JenkinsConsoleState::fail(const QString& text)
{
    m_failureText = text;
    m_phase = Phase::Failed;
    emit changed();
}

QCoro::Task<> JenkinsConsoleState::follow(JenkinsItem job, quint64 reading, std::shared_ptr<CancellableWait> wait)
{
    auto self = shared_from_this();
    NativeJenkinsService& jenkins = NativeJenkinsService::shared();
    const auto details = co_await jenkins.getJobDetailsDetailed(job.path);
    if (reading != m_reading)
        co_return;
    if (!details.ok()) {
        fail(readFailureText(QStringLiteral("Could not find the job's builds: "), details.error,
                             QStringLiteral("the job no longer exists on Jenkins")));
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
    qint64 start = -1; // the first read takes the log's end
    const QDeadlineTimer deadline(Waits::scaled(FollowLimit));
    const std::weak_ptr<JenkinsConsoleState> weak = self;
    for (;;) {
        auto progress = [weak, reading](qint64 bytes) {
            if (auto state = weak.lock())
                state->setProgress(reading, bytes);
        };
        const bool first = start < 0;
        Result<NativeJenkinsService::ConsoleChunk> chunk;
        if (first)
            chunk =
                co_await jenkins.getProgressiveConsoleTail(job.path, buildNumber, KeptCharacters, std::move(progress));
        else
            chunk = co_await jenkins.getProgressiveConsole(job.path, buildNumber, start, KeptCharacters,
                                                           std::move(progress));
        if (reading != m_reading)
            co_return;
        m_streamedBytes = 0;
        if (!chunk.ok()) {
            fail(readFailureText(QStringLiteral("Could not read the log of build #") + QString::number(buildNumber) +
                                     QStringLiteral(": "),
                                 chunk.error, QStringLiteral("the build or its log no longer exists on Jenkins")));
            co_return;
        }
        const NativeJenkinsService::ConsoleChunk& read = chunk.value;
        const bool complete = !read.moreData;
        // A tail that begins inside a line shows that line's end only; one that Jenkins moved on
        // to a line start shows whole lines, the start of the log still missing.
        const bool afterGap = read.cut() || (first && read.start > 0 && !read.startsOnLine);
        if (read.cut() || (first && read.start > 0))
            m_cut = true;
        Piece piece = co_await QtConcurrent::run(&readPiece, reader, read.bytes, afterGap, complete,
                                                 m_lines->classifier(), qsizetype(KeptCharacters));
        if (reading != m_reading)
            co_return;
        reader = piece.reader;
        show(std::move(piece));
        m_logBytes = read.nextStart;
        if (complete) {
            m_phase = Phase::Finished;
            emit changed();
            co_return;
        }
        // Read on from where Jenkins says this answer ended: nothing is read twice or skipped.
        start = read.nextStart;
        m_phase = Phase::Following;
        emit changed();
        if (deadline.hasExpired()) {
            fail(QStringLiteral("Stopped following the build after two hours; Refresh reads its log again."));
            co_return;
        }
        // Soon again while the build writes; at the usual pace while it is quiet.
        const std::chrono::milliseconds pause =
            Waits::scaled(read.receivedBytes > 0 ? FollowInterval / 4 : FollowInterval);
        if (!co_await wait->sleep(pause) || reading != m_reading)
            co_return;
    }
}

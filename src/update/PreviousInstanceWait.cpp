/*
 * Lets a relaunched instance wait, without blocking, for the process it replaces to exit. start
 * arms either a pidfd notifier or a poll timer that calls check, plus a single-shot deadline.
 * Whichever fires first reaches finish, which stops the rest and emits finished once.
 */
#include "update/PreviousInstanceWait.h"

#include "platform/Waits.h"
#include "update/RelaunchCommand.h"

#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>
#include <QStringList>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <sys/syscall.h>
#include <unistd.h>

std::optional<qint64> PreviousInstanceWait::pidFromArguments(const QStringList& arguments)
{
    const qsizetype index = arguments.indexOf(RelaunchCommand::afterPidOption());
    // A trailing "--after-pid" with no value gives nullopt, and so does a value such as "abc", "0"
    // or "-5".
    if (index < 0 || index + 1 >= arguments.size())
        return std::nullopt;
    bool ok = false;
    const qint64 pid = arguments.at(index + 1).toLongLong(&ok);
    if (!ok || pid <= 0)
        return std::nullopt;
    return pid;
}

bool PreviousInstanceWait::isRunning(qint64 pid)
{
    // Signal 0 only probes. EPERM means the process exists under another user, so it counts as
    // running.
    if (pid <= 0 || ::kill(pid_t(pid), 0) != 0)
        return pid > 0 && errno == EPERM;
#ifdef Q_OS_LINUX
    // "<pid> (<name>) <state> …": a zombie has exited already.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.open(QIODevice::ReadOnly)) {
        const QByteArray line = stat.readAll();
        // The last ')' is used because the name may itself hold parentheses; the state letter
        // follows it after one space.
        const qsizetype close = line.lastIndexOf(')');
        if (close >= 0 && close + 2 < line.size() && line.at(close + 2) == 'Z')
            return false;
    }
#endif
    return true;
}

PreviousInstanceWait::PreviousInstanceWait(QObject* parent)
    : QObject(parent)
    , m_poll(new QTimer(this))
    , m_deadline(new QTimer(this))
{
    m_poll->setInterval(Waits::scaled(pollInterval));
    connect(m_poll, &QTimer::timeout, this, &PreviousInstanceWait::check);
    m_deadline->setSingleShot(true);
    // The process is tested once more at the deadline, so an exit missed between polls still
    // reports true.
    connect(m_deadline, &QTimer::timeout, this, [this] { finish(!isRunning(m_pid)); });
}

PreviousInstanceWait::~PreviousInstanceWait()
{
    if (m_processFd >= 0)
        ::close(m_processFd);
}

void PreviousInstanceWait::start(qint64 pid)
{
    m_pid = pid;
    // Even the immediate case goes through a zero timer, so finished arrives only after start has
    // returned.
    if (pid == QCoreApplication::applicationPid() || !isRunning(pid)) {
        QTimer::singleShot(0, this, [this] { finish(true); });
        return;
    }
#if defined(Q_OS_LINUX) && defined(SYS_pidfd_open)
    // Readable once the process has exited.
    m_processFd = int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
    if (m_processFd >= 0) {
        m_notifier = new QSocketNotifier(qintptr(m_processFd), QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, [this] { finish(true); });
    }
#endif
    if (!m_notifier)
        m_poll->start();
    m_deadline->start(Waits::scaled(bound));
}

void PreviousInstanceWait::check()
{
    if (!isRunning(m_pid))
        finish(true);
}

void PreviousInstanceWait::finish(bool exited)
{
    // The notifier is disabled here because a readable pidfd would keep firing.
    if (m_finished)
        return;
    m_finished = true;
    m_poll->stop();
    m_deadline->stop();
    if (m_notifier)
        m_notifier->setEnabled(false);
    emit finished(exited);
}
